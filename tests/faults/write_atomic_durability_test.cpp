// What writeAtomic asks of the disk, seen in its system calls: the temporary file's content is
// flushed before the rename, and the folder (which holds the new name) after it. Without both a
// power cut could leave the destination empty or with its old content.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first line at or after `from` that matches; lines.size() when none does.
std::size_t find(const std::vector<std::string>& lines, std::size_t from, const std::regex& form,
                 std::smatch* match = nullptr) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    std::smatch found;
    if (std::regex_search(lines[i], found, form)) {
      if (match) *match = found;
      return i;
    }
  }
  return lines.size();
}

TEST(WriteAtomicDurability, FlushesTheContentBeforeTheRenameAndTheFolderAfterIt) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  const TempFolder temp;
  const fs::path& folder = temp.path();
  const fs::path destination = folder / "horizon-mods.txt";
  const fs::path trace = folder / "trace";

  // LeakSanitizer cannot run under ptrace; in a sanitized build it would fail the traced writer.
  const std::string command =
      "ASAN_OPTIONS=detect_leaks=0 /usr/bin/strace -qq "
      "-e trace=openat,fdatasync,fsync,rename -o '" +
      trace.string() + "' '" WRITE_ONCE "' '" + destination.string() + "' 'mod.zarnek:true'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<std::string> lines = linesOf(trace);
  std::string all;
  for (const std::string& line : lines) all += line + "\n";

  std::smatch match;
  const std::size_t created =
      find(lines, 0, std::regex(R"(openat\(.*/\.zarnek-[0-9]+", .*O_EXCL.*= ([0-9]+))"), &match);
  ASSERT_LT(created, lines.size()) << all;
  const std::string file = match[1];
  const std::size_t flushed = find(lines, created, std::regex("^fdatasync\\(" + file + "\\) += 0"));
  const std::size_t renamed = find(lines, created, std::regex(R"(^rename\(.*= 0)"));
  EXPECT_LT(flushed, renamed) << all;
  ASSERT_LT(renamed, lines.size()) << all;
  const std::size_t opened =
      find(lines, renamed,
           std::regex("openat\\(AT_FDCWD, \"" + folder.string() + "\", .*O_DIRECTORY.*= ([0-9]+)"),
           &match);
  ASSERT_LT(opened, lines.size()) << all;
  const std::string directory = match[1];
  EXPECT_LT(find(lines, opened, std::regex("^fsync\\(" + directory + "\\) += 0")), lines.size())
      << all;
}

}  // namespace
}  // namespace zarnek::testing
