/*
 * Parses a zip archive as consecutive local entries, then one central record per entry, then the
 * end record, keeping every header field so tests can check the layout. A Cursor reads
 * little-endian fields and records an overrun instead of reading past the end, and the archive
 * counts as complete only if every part was read and no byte follows. inflateAll inflates raw or
 * zlib-wrapped deflate data and reports broken streams as test failures; memberBytes uses it to
 * return a member's contents by name. crc32Of gives zlib's CRC-32 for chunk and member checks.
 */
#include "zip_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace zarnek {
namespace {

constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::uint32_t centralRecordSignature = 0x02014b50;
constexpr std::uint32_t endRecordSignature = 0x06054b50;

// Little-endian fields read in order; reading past the end only sets `overrun`.
class Cursor {
 public:
  // The cursor only views the bytes; the archive must outlive it and every view it hands out.
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  std::size_t position() const { return position_; }
  bool overrun() const { return overrun_; }
  bool atEnd() const { return position_ == bytes_.size(); }

  std::uint16_t u16() { return static_cast<std::uint16_t>(number(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }

  std::string_view take(std::size_t count) {
    // Comparing with what remains keeps the check from wrapping; an overrun jumps to the end, so
    // every later read also overruns and returns empty or zero.
    if (bytes_.size() - position_ < count) {
      overrun_ = true;
      position_ = bytes_.size();
      return {};
    }
    const std::string_view taken = bytes_.substr(position_, count);
    position_ += count;
    return taken;
  }

  bool nextIs(std::uint32_t signature) const {
    // Peeks on a copy, so checking a signature does not move this cursor.
    Cursor peek = *this;
    // Fewer than four bytes left counts as no match, which ends the entry loop cleanly.
    return peek.u32() == signature && !peek.overrun();
  }

 private:
  // Little-endian: bytes are folded from the last one down, so 34 12 gives 0x1234; an overrun
  // field is empty and gives 0.
  std::uint64_t number(std::size_t width) {
    const std::string_view field = take(width);
    std::uint64_t value = 0;
    for (std::size_t i = field.size(); i-- > 0;) {
      value = (value << 8) | static_cast<unsigned char>(field[i]);
    }
    return value;
  }

  std::string_view bytes_;
  std::size_t position_ = 0;
  bool overrun_ = false;
};

// From "version needed" on; the local header and the central record lay these out alike, apart
// from the fields that only the central record has between the lengths and the name.
ZipEntryHeader readCommonFields(Cursor& in) {
  ZipEntryHeader header;
  header.versionNeeded = in.u16();
  header.flags = in.u16();
  header.method = in.u16();
  header.time = in.u16();
  header.date = in.u16();
  header.crc = in.u32();
  header.compressedSize = in.u32();
  header.size = in.u32();
  return header;
}

}  // namespace

ZipLayout readZip(std::string_view bytes) {
  ZipLayout zip;
  Cursor in(bytes);
  while (in.nextIs(localHeaderSignature)) {
    ZipEntry entry;
    // The offset is taken before the signature is read, so it points at the start of the header.
    entry.localOffset = in.position();
    // The signature was already checked by nextIs; this only steps over it.
    in.u32();
    entry.local = readCommonFields(in);
    const std::uint16_t nameLength = in.u16();
    entry.local.extraLength = in.u16();
    entry.local.name = in.take(nameLength);
    in.take(entry.local.extraLength);
    // The data is taken by the compressed size from the local header, so the next header must
    // follow it directly.
    entry.compressed = in.take(entry.local.compressedSize);
    zip.entries.push_back(entry);
  }

  // The central directory is taken to start right after the last local entry's data.
  zip.centralDirectoryOffset = in.position();
  // Central records are matched to local entries one for one, in order; a missing signature
  // returns early with complete left false.
  for (ZipEntry& entry : zip.entries) {
    if (in.u32() != centralRecordSignature) return zip;
    entry.versionMadeBy = in.u16();
    entry.central = readCommonFields(in);
    const std::uint16_t nameLength = in.u16();
    entry.central.extraLength = in.u16();
    entry.commentLength = in.u16();
    entry.diskStart = in.u16();
    entry.internalAttributes = in.u16();
    entry.externalAttributes = in.u32();
    entry.recordedLocalOffset = in.u32();
    entry.central.name = in.take(nameLength);
    // The extra field and the comment are skipped together after the name.
    in.take(entry.central.extraLength + entry.commentLength);
  }

  zip.endRecordOffset = in.position();
  // The end record must follow the last central record directly.
  if (in.u32() != endRecordSignature) return zip;
  zip.end.disk = in.u16();
  zip.end.centralDirectoryDisk = in.u16();
  zip.end.entriesOnDisk = in.u16();
  zip.end.entries = in.u16();
  zip.end.centralDirectorySize = in.u32();
  zip.end.centralDirectoryOffset = in.u32();
  zip.end.commentLength = in.u16();
  in.take(zip.end.commentLength);
  // Complete means nothing overran and no byte follows the end record's comment.
  zip.complete = !in.overrun() && in.atEnd();
  return zip;
}

std::string inflateAll(std::string_view compressed, DeflateWrapping wrapping) {
  z_stream stream{};
  // Negative window bits tell zlib to expect raw deflate, as in zip members; positive ones expect
  // a zlib header and checksum, as in PNG image data.
  const int windowBits = wrapping == DeflateWrapping::raw ? -MAX_WBITS : MAX_WBITS;
  if (inflateInit2(&stream, windowBits) != Z_OK) {
    ADD_FAILURE() << "inflateInit2 failed";
    return {};
  }
  // zlib's input pointer is not const, though inflate only reads through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string output;
  int status = Z_OK;
  // Each round inflates into a 4096-byte buffer and keeps only the bytes produced; the loop stops
  // at the end of the stream or at any error.
  while (status == Z_OK) {
    char buffer[4096];
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = ::inflate(&stream, Z_NO_FLUSH);
    output.append(buffer, sizeof buffer - stream.avail_out);
  }
  // The stream must end exactly where the compressed bytes do.
  EXPECT_EQ(status, Z_STREAM_END) << "broken deflate stream";
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the end of the deflate stream";
  inflateEnd(&stream);
  return output;
}

// CRC-32 starting from 0, the form both PNG chunks and zip entries use.
std::uint32_t crc32Of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The first entry whose local name matches is inflated as raw deflate; with no match the test
// fails and an empty string comes back.
std::string memberBytes(const ZipLayout& zip, std::string_view name) {
  for (const ZipEntry& entry : zip.entries) {
    if (entry.local.name == name) return inflateAll(entry.compressed, DeflateWrapping::raw);
  }
  ADD_FAILURE() << "no member " << name;
  return {};
}

}  // namespace zarnek
