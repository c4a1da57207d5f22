#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

// A test's own folder and the files in it, with std::filesystem alone, so that the Windows build's
// tests use the same helpers.
namespace zarnek::testing {

inline std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Writes the file, and the folders that it needs, with exactly these bytes.
inline void writeWhole(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A new folder under the system's temporary folder, open to its owner alone, removed with
// everything in it at the end, also where a test took away the owner's rights to a folder in it.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "zarnek-test-") {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // A name that is already taken is not created again: another one is drawn.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate =
          base / (prefix + std::to_string(random()) + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
    }
    if (path_.empty()) {
      ADD_FAILURE() << "cannot create a temporary folder in " << base;
      return;
    }
    std::error_code error;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, error);
    if (error) ADD_FAILURE() << "cannot keep " << path_ << " to its owner: " << error.message();
  }
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    const auto owner = std::filesystem::perms::owner_all;
    const auto add = std::filesystem::perm_options::add;
    std::filesystem::permissions(path_, owner, add, ignored);
    for (auto entry = std::filesystem::recursive_directory_iterator(path_, ignored);
         entry != std::filesystem::recursive_directory_iterator(); entry.increment(ignored)) {
      if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
        std::filesystem::permissions(entry->path(), owner, add, ignored);
      }
    }
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

  // Writes an executable shell script with the given body and returns its path.
  std::filesystem::path script(const std::string& name, const std::string& body) const {
    const std::filesystem::path file = path_ / name;
    writeWhole(file, "#!/bin/sh\n" + body + "\n");
    using std::filesystem::perms;
    std::filesystem::permissions(file, perms::owner_all | perms::group_read | perms::group_exec |
                                           perms::others_read | perms::others_exec);
    return file;
  }

 private:
  std::filesystem::path path_;
};

// Shell text that writes `count` copies of the character `c` to standard output.
inline std::string repeat(std::size_t count, char c) {
  return "head -c " + std::to_string(count) + " /dev/zero | tr '\\0' '" + std::string(1, c) + "'";
}

}  // namespace zarnek::testing
