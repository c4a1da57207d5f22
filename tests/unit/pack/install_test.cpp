// The mod package and the datapack placed in a profile folder of a temporary home. Downloads are
// switched off with an empty ZARNEK_RELEASE_BASE, so the carried copies are what gets written.
#include "pack/install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pack/bundled_asset.h"
#include "pack/mod_list.h"
#include "pack/orders.h"
#include "support/environment_override.h"
#include "support/temp_folder.h"

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

// Downloads are off, so every first install here writes the carried copy and reports this text.
const std::string carriedCopyMessage =
    "Использована проверенная встроенная копия: нужен публичный HTTPS-адрес релиза.";

// The bundled copy of a named asset, compared with what lands in the profile. On failure it
// records a test failure and returns an empty string.
std::string carried(std::string_view name) {
  const Result<BundledFile> file = bundledAsset(name);
  EXPECT_TRUE(file) << file.error().text();
  return file ? std::string(file->bytes) : std::string();
}

class PackInstallTest : public ::testing::Test {
 protected:
  // An Instance with only Home set, pointing at the temporary folder; the installers place their
  // files relative to it.
  Instance tempProfile() const {
    Instance home;
    home.Home = temp_.path().string();
    return home;
  }
  fs::path path(const std::string& relative) const { return temp_.path() / relative; }

  // Declared before temp_, so the variable holds for the whole test and is restored only after the
  // folder is removed.
  const EnvironmentOverride noDownloads_{"ZARNEK_RELEASE_BASE", ""};
  TempFolder temp_;
};

struct ListCase {
  std::string name;
  std::optional<std::string> before;  // nullopt: no list yet
  std::string after;

  // Names the case in test listings instead of dumping its bytes.
  friend void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }
};

// Combines the fixture's temporary profile with parameters, so each list case runs against a fresh
// home.
class ModListTest : public PackInstallTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ModListTest, EnablesThePackModOnceAndKeepsEveryOtherLine) {
  const ListCase& c = GetParam();
  const fs::path list = path("horizon-mods.txt");
  // With before set to nullopt no file is written, which covers the case of no list at all.
  if (c.before) writeWhole(list, *c.before);

  const Result<std::string> installed = installPack(tempProfile());

  ASSERT_TRUE(installed) << installed.error().text();
  // The first run writes the carried package and edits the list.
  EXPECT_EQ(*installed, carriedCopyMessage);
  EXPECT_EQ(readWhole(list), c.after);
  EXPECT_EQ(readWhole(path("horizon-mods/zarnek.hmod")), carried("zarnek.hmod"));

  // A second run finds nothing to change and does not write the list again.
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  // Back-dating the list lets the test show that the second run did not rewrite it.
  ASSERT_EQ(::utimensat(AT_FDCWD, list.c_str(), past, 0), 0);
  const Result<std::string> again = installPack(tempProfile());
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(*again, "Локальный пакет проверен.");
  EXPECT_EQ(readWhole(list), c.after);
  struct stat info {};
  ASSERT_EQ(::stat(list.c_str(), &info), 0);
  // Only whole seconds are compared, against the fixed past time set above.
  EXPECT_EQ(info.st_mtim.tv_sec, past[1].tv_sec);
}

// Each case gives the list before the install and the exact text expected after, line breaks
// included. For example, "mod.alpha:true\r\nmod.beta:false" uses CRLF and has no final break, so a
// CRLF is added after its last line and the new entry ends with one too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModListTest,
    ::testing::Values(
        ListCase{"Absent", std::nullopt, "mod.zarnek:true\n"},
        ListCase{"Empty", "", "mod.zarnek:true\n"},
        ListCase{"CrLfWithoutFinalBreak", "mod.alpha:true\r\nmod.beta:false",
                 "mod.alpha:true\r\nmod.beta:false\r\nmod.zarnek:true\r\n"},
        // The last line keeps its lone "\r"; the break added after it makes the list's first
        // "\r\n", so "\r\n" it is, and a second install leaves the list as it is.
        ListCase{"LoneCarriageReturnAtTheEnd", "mod.alpha:true\r",
                 "mod.alpha:true\r\r\nmod.zarnek:true\r\n"},
        // A lone "\r" that ends the pack's own entry goes with the entry: the list keeps "\n".
        ListCase{"LoneCarriageReturnAfterThePackEntry", "mod.alpha:true\nmod.zarnek:false\r",
                 "mod.alpha:true\nmod.zarnek:true\n"},
        ListCase{"LfWithFinalBreak", "mod.alpha:true\n\n  mod.beta:false \n",
                 "mod.alpha:true\n\n  mod.beta:false \nmod.zarnek:true\n"},
        ListCase{"EntriesWithOtherValuesOrIndented",
                 "mod.zarnek:false\nmod.alpha:true\n \tmod.zarnek:true  \n\u00a0mod.zarnek:\n"
                 "mod.beta:true\n",
                 "mod.alpha:true\nmod.beta:true\nmod.zarnek:true\n"},
        ListCase{"LinesThatOnlyLookLikeEntries",
                 "Mod.zarnek:true\n#mod.zarnek:true\nmod.zarnek=true\nmod.zarnek\n"
                 "\ufeffmod.zarnek:true\nmod.zarnek-extra:true\n",
                 "Mod.zarnek:true\n#mod.zarnek:true\nmod.zarnek=true\nmod.zarnek\n"
                 "\ufeffmod.zarnek:true\nmod.zarnek-extra:true\nmod.zarnek:true\n"},
        ListCase{"CrLfOnlyInADroppedLine", "mod.alpha:true\nmod.zarnek:false\r\nmod.beta:true",
                 "mod.alpha:true\nmod.beta:true\r\nmod.zarnek:true\r\n"},
        ListCase{"AlreadyEnabledLast", "mod.alpha:true\nmod.zarnek:true",
                 "mod.alpha:true\nmod.zarnek:true\n"},
        ListCase{"EnabledInTheMiddle", "mod.zarnek:true\r\nmod.alpha:true\r\n",
                 "mod.alpha:true\r\nmod.zarnek:true\r\n"}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(PackInstallTest, AListThatCannotBeReadFailsAfterTheModPackageIsInPlace) {
  // A folder at the list's path makes the read fail with the system's message, after the package
  // has already been written.
  fs::create_directories(path("horizon-mods.txt"));

  const Result<std::string> installed = installPack(tempProfile());

  EXPECT_EQ(installed.error().text(),
            "read " + path("horizon-mods.txt").string() + ": Is a directory");
  EXPECT_EQ(readWhole(path("horizon-mods/zarnek.hmod")), carried("zarnek.hmod"));
  // The folder is left in place and empty.
  EXPECT_TRUE(fs::is_empty(path("horizon-mods.txt")));
}

TEST_F(PackInstallTest, AListThatIsAPipeFailsAtOnceAfterTheModPackageIsInPlace) {
  ASSERT_EQ(::mkfifo(path("horizon-mods.txt").c_str(), 0600), 0);  // no writer: a read would wait

  const Result<std::string> installed = installPack(tempProfile());

  // The FIFO is refused as not a regular file before any read, so the test does not hang waiting
  // for a writer.
  EXPECT_EQ(installed.error().text(),
            "read " + path("horizon-mods.txt").string() + ": не обычный файл");
  EXPECT_EQ(readWhole(path("horizon-mods/zarnek.hmod")), carried("zarnek.hmod"));
  // The pipe stays in place.
  EXPECT_TRUE(fs::is_fifo(path("horizon-mods.txt")));
}

TEST_F(PackInstallTest, AListLargerThanTheLimitIsRefusedByNameAndKept) {
  const fs::path list = path("horizon-mods.txt");
  struct Case {
    std::size_t size;
    bool accepted;
  };
  // The sizes are at the limit, one byte over it, and far over it; only the first is accepted.
  for (const Case c : {Case{modListLimit, true}, Case{modListLimit + 1, false},
                       Case{std::size_t{1} << 34, false}}) {
    SCOPED_TRACE(c.size);
    writeWhole(list, "mod.alpha:true\n");
    fs::resize_file(list, c.size);  // the rest reads as NUL bytes, held on disk as a hole

    const Result<std::string> installed = installPack(tempProfile());

    if (c.accepted) {
      ASSERT_TRUE(installed) << installed.error().text();
      // The list grows by exactly a line break plus the new entry, since the resized content ends
      // in a NUL byte and not a break.
      EXPECT_EQ(fs::file_size(list), c.size + std::string("\nmod.zarnek:true\n").size());
    } else {
      EXPECT_EQ(installed.error().text(), "Список модов Horizon больше 4 МиБ: " + list.string());
      // Refused lists keep their size; nothing is appended.
      EXPECT_EQ(fs::file_size(list), c.size);
    }
  }
}

TEST_F(PackInstallTest, AModPackageLinkedToAnEndlessDeviceIsReplacedByTheCarriedCopy) {
  fs::create_directories(path("horizon-mods"));
  // A link to /dev/zero would yield bytes without end if read; the install must replace it without
  // reading through it.
  fs::create_symlink("/dev/zero", path("horizon-mods/zarnek.hmod"));

  const Result<std::string> installed = installPack(tempProfile());

  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(*installed, carriedCopyMessage);
  // symlink_status looks at the link itself: the link has been replaced by a regular file rather
  // than written through.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("horizon-mods/zarnek.hmod"))));
  EXPECT_EQ(readWhole(path("horizon-mods/zarnek.hmod")), carried("zarnek.hmod"));
}

TEST_F(PackInstallTest, OrdersWaitForTheWorld) {
  fs::create_directories(path("saves/Zarnek/region"));  // a world folder without level.dat

  const Result<std::string> placed = installOrders(tempProfile());

  // Without level.dat the world counts as not yet started, and no datapacks folder is made.
  EXPECT_EQ(placed.error().text(),
            "Сначала запустите мир Zarnek, затем выйдите в меню и закройте игру.");
  EXPECT_FALSE(placed);  // no value beside the error
  EXPECT_FALSE(fs::exists(path("saves/Zarnek/datapacks")));
}

TEST_F(PackInstallTest, OrdersGoIntoANewDatapacksFolderOfTheWorld) {
  // A level.dat with any content is enough; the datapacks folder does not exist yet and must be
  // created.
  writeWhole(path("saves/Zarnek/level.dat"), "world");

  const Result<std::string> placed = installOrders(tempProfile());

  ASSERT_TRUE(placed) << placed.error().text();
  EXPECT_EQ(*placed, carriedCopyMessage);
  EXPECT_EQ(readWhole(path("saves/Zarnek/datapacks/zarnek-orders.zip")),
            carried("zarnek-orders.zip"));
}

}  // namespace
}  // namespace zarnek::testing
