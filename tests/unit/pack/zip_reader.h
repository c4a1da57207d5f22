#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarnek {

// The fields that a ZIP entry's local header and its central directory record both hold; in a
// sound archive the two copies are equal.
struct ZipEntryHeader {
  std::uint16_t versionNeeded = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t size = 0;
  std::uint16_t extraLength = 0;
  std::string name;

  friend bool operator==(const ZipEntryHeader&, const ZipEntryHeader&) = default;
};

struct ZipEntry {
  std::size_t localOffset = 0;  // where the local header was found
  ZipEntryHeader local;
  std::string_view compressed;  // the bytes that follow the local header
  ZipEntryHeader central;
  std::uint16_t versionMadeBy = 0;
  std::uint16_t commentLength = 0;
  std::uint16_t diskStart = 0;
  std::uint16_t internalAttributes = 0;
  std::uint32_t externalAttributes = 0;
  std::uint32_t recordedLocalOffset = 0;  // as the central directory gives it
};

struct ZipEndRecord {
  std::uint16_t disk = 0;
  std::uint16_t centralDirectoryDisk = 0;
  std::uint16_t entriesOnDisk = 0;
  std::uint16_t entries = 0;
  std::uint32_t centralDirectorySize = 0;
  std::uint32_t centralDirectoryOffset = 0;
  std::uint16_t commentLength = 0;
};

// An archive read front to back in the one layout the carried archives have: the entries one
// after another from the first byte, then the central directory, then the end record, which
// ends the bytes.
struct ZipLayout {
  bool complete = false;  // the bytes hold exactly that layout, nothing missing, nothing after it
  std::vector<ZipEntry> entries;
  std::size_t centralDirectoryOffset = 0;
  std::size_t endRecordOffset = 0;
  ZipEndRecord end;
};

ZipLayout readZip(std::string_view bytes);

// Inflates a whole deflate stream: raw as in ZIP entries, or zlib-wrapped as in PNG image data.
// Fails the calling test on a broken stream.
enum class DeflateWrapping { raw, zlib };
std::string inflateAll(std::string_view compressed, DeflateWrapping wrapping);

std::uint32_t crc32Of(std::string_view bytes);

// The inflated bytes of the named member; fails the calling test when there is none.
std::string memberBytes(const ZipLayout& zip, std::string_view name);

}  // namespace zarnek
