#pragma once

#include <string>
#include <utility>

namespace zarnek {

// The error value that every operation returns beside its result. It carries the final,
// user-facing text: the text is built once where the failure happens (a wrapping error puts
// its prefix in front of the inner text there) and travels up unchanged.
class [[nodiscard]] Error {
 public:
  Error() = default;  // no error

  static Error failure(std::string text) {
    Error error;
    error.failed_ = true;
    error.text_ = std::move(text);
    return error;
  }

  explicit operator bool() const { return failed_; }
  const std::string& text() const { return text_; }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  bool failed_ = false;
  std::string text_;
};

// A value together with the error value of the operation that produced it. When the error is
// set, the value is to be ignored (it is then empty unless an operation documents otherwise).
template <typename T>
struct [[nodiscard]] Result {
  T value{};
  Error error;

  static Result ok(T value) { return Result{std::move(value), Error{}}; }
  static Result failed(Error error) { return Result{T{}, std::move(error)}; }
  static Result failed(std::string text) { return failed(Error::failure(std::move(text))); }
};

}  // namespace zarnek
