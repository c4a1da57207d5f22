#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zarnek::testing {

// A temporary folder of small /bin/sh programs that stand in for horizon-launcher; removed when
// the fixture ends.
class ScriptFolder {
 public:
  ScriptFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zarnek-horizon-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary folder";
    folder_ = pattern;
  }
  ~ScriptFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ScriptFolder(const ScriptFolder&) = delete;
  ScriptFolder& operator=(const ScriptFolder&) = delete;

  // Writes an executable script with the given shell body and returns its path.
  std::string script(const std::string& name, const std::string& body) const {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path.string();
  }

  std::string missing() const { return (folder_ / "no-such-program").string(); }

 private:
  std::filesystem::path folder_;
};

// Shell text that writes `count` copies of the character `c` to standard output.
inline std::string repeat(std::size_t count, char c) {
  return "head -c " + std::to_string(count) + " /dev/zero | tr '\\0' '" + std::string(1, c) + "'";
}

}  // namespace zarnek::testing
