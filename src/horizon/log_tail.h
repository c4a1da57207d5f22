#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarnek {

// A writer that keeps only the last 4096 bytes written to it, so that a command's error output
// can be quoted after a run of any length. Bytes are kept as written: the kept text may begin in
// the middle of a UTF-8 character.
class LogTail {
 public:
  static constexpr std::size_t capacity = 4096;

  // Never fails and is never short: returns p.size().
  std::size_t write(std::string_view p);

  const std::string& data() const { return data_; }

 private:
  std::string data_;
};

}  // namespace zarnek
