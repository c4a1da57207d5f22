#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace zarnek::testing {

// Sends everything this process writes to one of its standard streams (1 or 2) into a temporary
// file until finish(), so a test can see what reached the real console stream.
class CapturedStream {
 public:
  explicit CapturedStream(int fd) : fd_(fd), file_(std::tmpfile()) {
    std::fflush(nullptr);
    // Close-on-exec, so that children started meanwhile do not hold the real stream open.
    saved_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    ::dup2(::fileno(file_), fd_);
  }
  ~CapturedStream() {
    finish();
    std::fclose(file_);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  // Puts the stream back and returns what was written to it meanwhile.
  std::string finish() {
    if (saved_ >= 0) {
      std::fflush(nullptr);
      ::dup2(saved_, fd_);
      ::close(saved_);
      saved_ = -1;
    }
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t count = ::pread(::fileno(file_), buffer, sizeof buffer, at);
      if (count <= 0) break;
      text.append(buffer, static_cast<std::size_t>(count));
      at += count;
    }
    return text;
  }

 private:
  int fd_;
  std::FILE* file_;
  int saved_ = -1;
};

}  // namespace zarnek::testing
