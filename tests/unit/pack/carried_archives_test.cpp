/*
 * Checks that the two ZIP archives embedded in the program are built byte for byte as expected.
 * The archives table lists every member path and its uncompressed size in archive order, and
 * readZip parses each embedded archive into a ZipLayout. The tests check the end record and the
 * agreement of local and central headers, inflate each member to check its size and CRC-32, and
 * require text members to be canonical UTF-8, with JSON members matching a two-space pretty print.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/embedded_files.h"
#include "util/unicode.h"
#include "zip_reader.h"

namespace zarnek {
namespace {

// The size is the member's uncompressed length in bytes.
struct Member {
  std::string_view path;
  std::size_t size;
};

struct Archive {
  std::string_view carriedPath;
  std::vector<Member> members;  // in archive order
};

const Archive archives[] = {
    {"bundle/zarnek.hmod",
     {
         {"assets/zarnek/items/coil.json", 84},
         {"assets/zarnek/items/wire.json", 84},
         {"assets/zarnek/lang/en_us.json", 77},
         {"assets/zarnek/lang/ru_ru.json", 107},
         {"assets/zarnek/models/item/coil.json", 97},
         {"assets/zarnek/models/item/wire.json", 97},
         {"assets/zarnek/textures/item/coil.png", 111},
         {"assets/zarnek/textures/item/wire.png", 97},
         {"data/zarnek/horizon/item/coil.json", 43},
         {"data/zarnek/horizon/item/wire.json", 43},
         {"data/zarnek/recipe/coil.json", 251},
         {"data/zarnek/recipe/wire.json", 206},
         {"data/zarnek/recipe/workshop_lamp.json", 289},
         {"horizon-mod.toml", 223},
     }},
    {"bundle/zarnek-orders.zip",
     {
         {"data/minecraft/tags/function/load.json", 49},
         {"data/minecraft/tags/function/tick.json", 49},
         {"data/zarnek_dispatch/function/deliver.mcfunction", 158},
         {"data/zarnek_dispatch/function/load.mcfunction", 84},
         {"data/zarnek_dispatch/function/order.mcfunction", 419},
         {"data/zarnek_dispatch/function/tick.mcfunction", 179},
         {"data/zarnek_dispatch/function/welcome.mcfunction", 213},
         {"pack.mcmeta", 178},
     }},
};

// Compression method 8 is deflate in the ZIP format.
constexpr std::uint16_t deflate = 8;
constexpr std::uint16_t version20 = 20;
// The high byte 3 marks the Unix host system; the low byte is version 2.0.
constexpr std::uint16_t version20OnUnix = (3 << 8) | 20;
constexpr std::uint16_t midnight = 0;
// DOS date bits hold day (0-4), month (5-8) and years since 1980 (9-15), so month 1, day 1, year
// offset 0.
constexpr std::uint16_t january1st1980 = (1 << 5) | 1;
// Unix permission bits sit in the high 16 bits of the external attributes; 0600 is read and write
// for the owner only.
constexpr std::uint32_t readWriteForOwner = 0600u << 16;

ZipLayout carriedZip(std::string_view carriedPath) {
  const Result<std::string_view> bytes = embeddedFiles().read(carriedPath);
  EXPECT_TRUE(bytes) << bytes.error().text();
  // A failed read is recorded as a test failure and an empty view is parsed instead, so the layout
  // checks then fail.
  return readZip(bytes ? *bytes : std::string_view());
}

TEST(CarriedArchives, AreLaidOutAsEntriesThenCentralDirectoryThenEndRecord) {
  for (const Archive& archive : archives) {
    SCOPED_TRACE(archive.carriedPath);
    const ZipLayout zip = carriedZip(archive.carriedPath);
    ASSERT_TRUE(zip.complete);
    ASSERT_EQ(zip.entries.size(), archive.members.size());
    // The end record's entry counts are 16-bit fields, hence the narrowing.
    const std::uint16_t count = static_cast<std::uint16_t>(zip.entries.size());
    EXPECT_EQ(zip.end.disk, 0);
    EXPECT_EQ(zip.end.centralDirectoryDisk, 0);
    EXPECT_EQ(zip.end.entriesOnDisk, count);
    EXPECT_EQ(zip.end.entries, count);
    EXPECT_EQ(zip.end.centralDirectoryOffset, zip.centralDirectoryOffset);
    // The central directory size must equal the distance to the end record, leaving no bytes
    // between them.
    EXPECT_EQ(zip.end.centralDirectorySize, zip.endRecordOffset - zip.centralDirectoryOffset);
    EXPECT_EQ(zip.end.commentLength, 0);
  }
}

TEST(CarriedArchives, HoldTheMembersInOrderWithFixedHeadersAndTheirSizes) {
  for (const Archive& archive : archives) {
    const ZipLayout zip = carriedZip(archive.carriedPath);
    ASSERT_EQ(zip.entries.size(), archive.members.size()) << archive.carriedPath;
    for (std::size_t i = 0; i < zip.entries.size(); ++i) {
      const ZipEntry& entry = zip.entries[i];
      const Member& member = archive.members[i];
      SCOPED_TRACE(member.path);
      EXPECT_EQ(entry.local.name, member.path);
      // Every field shared by the local and the central header must agree.
      EXPECT_EQ(entry.central, entry.local);
      // The offset stored in the central directory must point at where the local header actually
      // is.
      EXPECT_EQ(entry.recordedLocalOffset, entry.localOffset);
      EXPECT_EQ(entry.local.versionNeeded, version20);
      EXPECT_EQ(entry.versionMadeBy, version20OnUnix);
      EXPECT_EQ(entry.local.flags, 0);
      EXPECT_EQ(entry.local.method, deflate);
      EXPECT_EQ(entry.local.time, midnight);
      EXPECT_EQ(entry.local.date, january1st1980);
      EXPECT_EQ(entry.local.extraLength, 0);
      EXPECT_EQ(entry.commentLength, 0);
      EXPECT_EQ(entry.diskStart, 0);
      EXPECT_EQ(entry.internalAttributes, 0);
      EXPECT_EQ(entry.externalAttributes, readWriteForOwner);

      // ZIP stores deflate data without a zlib header or trailer, hence the raw wrapping.
      const std::string data = inflateAll(entry.compressed, DeflateWrapping::raw);
      EXPECT_EQ(data.size(), member.size);
      EXPECT_EQ(entry.local.size, data.size());
      EXPECT_EQ(entry.local.crc, crc32Of(data));
    }
  }
}

bool validUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // decodeUtf8 reads one character at pos, and its length advances to the next one.
    const Utf8Char ch = decodeUtf8(text, pos);
    if (!ch.valid) return false;
    pos += ch.length;
  }
  return true;
}

// Every text member is UTF-8 without byte-order mark, with LF line ends and a final LF; a JSON
// member is exactly what a two-space pretty printer writes for it, keeping key order and
// writing non-ASCII text as itself.
TEST(CarriedArchives, TextMembersAreCanonicalUtf8AndJson) {
  for (const Archive& archive : archives) {
    const ZipLayout zip = carriedZip(archive.carriedPath);
    for (const Member& member : archive.members) {
      // Only the PNG textures are binary; every other member is checked as text.
      if (member.path.ends_with(".png")) continue;
      SCOPED_TRACE(member.path);
      const std::string text = memberBytes(zip, member.path);
      EXPECT_TRUE(validUtf8(text));
      // These three bytes are the UTF-8 byte-order mark.
      EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF"));
      EXPECT_EQ(text.find('\r'), std::string::npos);
      // Exactly one final LF: the text ends with a newline but not with a blank line.
      EXPECT_TRUE(text.ends_with("\n") && !text.ends_with("\n\n"));
      if (member.path.ends_with(".json") || member.path.ends_with(".mcmeta")) {
        // ordered_json keeps key order, and with exceptions off a parse error yields a discarded
        // value instead of throwing.
        const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
        ASSERT_FALSE(json.is_discarded());
        // dump(2) writes non-ASCII characters as themselves by default, so the member must equal
        // the pretty print plus one LF.
        EXPECT_EQ(json.dump(2) + "\n", text);
      }
    }
  }
}

}  // namespace
}  // namespace zarnek
