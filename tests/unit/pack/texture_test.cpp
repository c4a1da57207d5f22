/*
 * Checks the two item textures packed in the embedded zarnek.hmod bundle. The bundle is parsed
 * with the zip reader, each texture member is inflated and split into PNG chunks, and the chunks'
 * order, CRCs and header fields are checked. Then the image data is inflated and scanned pixel by
 * pixel to compare the set of colours it uses and the box it covers with what each texture
 * expects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "content/embedded_files.h"
#include "zip_reader.h"

namespace zarnek {
namespace {

using Rgba = std::array<std::uint8_t, 4>;

// An all-zero pixel counts as ground: the scan skips it, so it adds nothing to the colours or to
// the box.
constexpr Rgba transparent = {0, 0, 0, 0};
constexpr Rgba grey = {0x50, 0x57, 0x58, 0xff};
constexpr Rgba lightCopper = {0xfa, 0x9e, 0x59, 0xff};
constexpr Rgba darkCopper = {0x97, 0x44, 0x26, 0xff};

// Width and height in pixels; the row stride and the expected amount of image data are derived
// from it.
constexpr int side = 16;

// One PNG chunk with its type and data split apart; crcMatches compares the stored CRC with one
// computed over the type and data together.
struct Chunk {
  std::string type;
  std::string data;
  bool crcMatches = false;
};

// Reads the first four bytes most significant first, so "\0\0\0\x10" gives 16; a shorter input
// only shifts in the bytes it has.
std::uint32_t bigEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (char byte : bytes.substr(0, 4)) value = (value << 8) | static_cast<unsigned char>(byte);
  return value;
}

// The chunks after the signature, or an empty list when the bytes are not laid out as chunks.
std::vector<Chunk> pngChunks(std::string_view png) {
  std::vector<Chunk> chunks;
  // PNG's eight-byte signature, which is why the first chunk starts at position 8.
  if (!png.starts_with("\x89PNG\r\n\x1a\n")) return {};
  for (std::size_t pos = 8; pos < png.size();) {
    // Each chunk needs 12 bytes around its data (length, type, CRC); a truncated chunk drops the
    // whole list, so the caller's count check fails instead of reading past the end.
    if (png.size() - pos < 12) return {};
    const std::size_t length = bigEndian32(png.substr(pos));
    // The check above leaves at least 12 bytes, so this subtraction cannot wrap; the declared data
    // must fit in what remains.
    if (png.size() - pos - 12 < length) return {};
    // Type and data are kept together because the chunk CRC covers both.
    const std::string_view typeAndData = png.substr(pos + 4, 4 + length);
    // The stored CRC sits right after the data, at pos + 8 + length.
    chunks.push_back({std::string(typeAndData.substr(0, 4)), std::string(typeAndData.substr(4)),
                      bigEndian32(png.substr(pos + 8 + length)) == crc32Of(typeAndData)});
    // An IEND chunk, with length 0, advances exactly 12 bytes.
    pos += 12 + length;
  }
  return chunks;
}

// One texture: its path inside the archive and the exact set of opaque colours it must draw with.
struct Texture {
  std::string_view member;
  std::set<Rgba> colours;
};

const Texture textures[] = {
    {"assets/zarnek/textures/item/coil.png", {grey, lightCopper, darkCopper}},
    {"assets/zarnek/textures/item/wire.png", {lightCopper, darkCopper}},
};

TEST(Textures, AreSixteenSquareRgbaWithOnlyHeaderOneImageDataAndEnd) {
  // The bundle is read from the files compiled into the program, not from disk.
  const Result<std::string_view> hmod = embeddedFiles().read("bundle/zarnek.hmod");
  ASSERT_TRUE(hmod);
  const ZipLayout zip = readZip(*hmod);
  for (const Texture& texture : textures) {
    SCOPED_TRACE(texture.member);
    const std::vector<Chunk> chunks = pngChunks(memberBytes(zip, texture.member));
    // Asserted so that indexing the three chunks below stays in range.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    for (const Chunk& chunk : chunks) EXPECT_TRUE(chunk.crcMatches) << chunk.type;
    // Width 16, height 16, 8 bits, RGBA (6), deflate, filter method 0, not interlaced.
    EXPECT_EQ(chunks[0].data, std::string("\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 13));
    // IEND carries no data.
    EXPECT_EQ(chunks[2].data, "");
  }
}

// The icon sits in rows 4 to 10 and columns 4 to 11 and reaches every side of that box, drawn in
// exactly the texture's own colours, fully opaque on a fully transparent ground.
TEST(Textures, DrawTheirIconInTheBoxWithTheirColoursOnly) {
  const Result<std::string_view> hmod = embeddedFiles().read("bundle/zarnek.hmod");
  ASSERT_TRUE(hmod);
  const ZipLayout zip = readZip(*hmod);
  for (const Texture& texture : textures) {
    SCOPED_TRACE(texture.member);
    const std::vector<Chunk> chunks = pngChunks(memberBytes(zip, texture.member));
    ASSERT_EQ(chunks.size(), 3u);
    // PNG image data has a zlib wrapper, unlike zip members, which are raw deflate.
    const std::string rows = inflateAll(chunks[1].data, DeflateWrapping::zlib);
    // Each row holds one filter byte and then 16 pixels of 4 bytes: 65 bytes, so 16 rows make
    // 1040.
    constexpr std::size_t stride = 1 + side * 4;
    ASSERT_EQ(rows.size(), side * stride);

    std::set<Rgba> used;
    // The box starts inverted, so the first drawn pixel sets every edge; a blank image leaves it
    // at 16, -1, 16, -1 and fails the box check.
    int top = side, bottom = -1, left = side, right = -1;
    for (int y = 0; y < side; ++y) {
      // Filter type 0 means the bytes are stored as they are, which is what allows reading them
      // directly as pixels below.
      EXPECT_EQ(rows[y * stride], '\0') << "filter type of row " << y;
      for (int x = 0; x < side; ++x) {
        Rgba pixel;
        for (int c = 0; c < 4; ++c) {
          pixel[c] = static_cast<std::uint8_t>(rows[y * stride + 1 + x * 4 + c]);
        }
        // Any pixel that is not fully transparent goes into the set, so a partly transparent one
        // would fail the colour comparison.
        if (pixel == transparent) continue;
        used.insert(pixel);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    EXPECT_EQ(used, texture.colours);
    EXPECT_EQ(std::vector({top, bottom, left, right}), std::vector({4, 10, 4, 11}));
  }
}

}  // namespace
}  // namespace zarnek
