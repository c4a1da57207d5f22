#pragma once

#include <boost/system/result.hpp>
#include <boost/throw_exception.hpp>
#include <stdexcept>
#include <string>
#include <utility>

namespace zarnek {

// What kind of failure an error reports, for a caller that acts on it (a missing file that is
// simply not there yet, a name already in use that is to be tried again); the text is the same
// whatever the kind.
enum class ErrorKind {
  failed,    // anything not told apart below
  notFound,  // nothing of that name exists
  refused,   // the other side, or the system, declined the request (a name in use, a 409)
  timedOut,  // a deadline or time limit struck first
};

// The error of a failed operation. It carries the final, user-facing text: the text is built once
// where the failure happens (a wrapping error puts its prefix in front of the inner text there)
// and travels up unchanged.
class [[nodiscard]] Error {
 public:
  Error(ErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  static Error failure(std::string text) { return Error(ErrorKind::failed, std::move(text)); }
  static Error notFound(std::string text) { return Error(ErrorKind::notFound, std::move(text)); }
  static Error refused(std::string text) { return Error(ErrorKind::refused, std::move(text)); }
  static Error timedOut(std::string text) { return Error(ErrorKind::timedOut, std::move(text)); }

  ErrorKind kind() const { return kind_; }
  const std::string& text() const { return text_; }

  // The same kind with a prefix in front of the text, for a caller that adds its context.
  Error withPrefix(const std::string& prefix) const { return Error(kind_, prefix + text_); }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  // Only for boost::system::result, whose error() builds one when asked on a success (which no
  // caller does: it tests the result first).
  template <typename T, typename E>
  friend class boost::system::result;
  Error() = default;

  ErrorKind kind_ = ErrorKind::failed;
  std::string text_;
};

// A value or the error of the operation that failed to produce it; Result<void> is success or an
// error. Test it before use (`if (!result) return result.error();`), then read `*result` or
// `result->`; an Error converts into a failed Result.
template <typename T>
using Result = boost::system::result<T, Error>;

// What value() does on a failed result, which the code never asks for: it throws the error's
// text rather than going on with a value that is not there. Boost finds it by this name, so the
// naming rule gives way.
[[noreturn]] inline void throw_exception_from_error(  // NOLINT(readability-identifier-naming)
    const Error& error, const boost::source_location& location) {
  boost::throw_exception(std::runtime_error(error.text()), location);
}

}  // namespace zarnek
