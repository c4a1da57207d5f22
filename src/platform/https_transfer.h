#pragma once

// What each system supplies to the HTTPS client (https_client.cpp): one request sent on the
// system's HTTP library and its response, read within the download's deadline. The request,
// the redirects and the deadline itself are the client's, the same on every system.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/https_client.h"
#include "util/error.h"

namespace zarnek::platform {

using DownloadClock = std::chrono::steady_clock;

// One request and its response, on handles of its own that close with the object.
class HttpsResponse::Transfer {
 public:
  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  virtual ~Transfer() = default;

  virtual int status() const = 0;
  // The Location header as it came; empty when the response has none.
  virtual const std::string& location() const = 0;
  // The length the response announces (Content-Length); nullopt when it announces none.
  virtual std::optional<std::int64_t> announcedLength() const = 0;
  // The next bytes of the body, until the body ends or `limit` bytes have been read.
  virtual Result<std::string> readBody(std::size_t limit) = 0;
};

// Sends `request` as it stands (no redirect is followed) and waits for its response head. Every
// wait, now and while the body is read later, ends at `deadline`.
Result<std::unique_ptr<HttpsResponse::Transfer>> openHttpsTransfer(
    const HttpsRequest& request, DownloadClock::time_point deadline);

// The error of a wait that the deadline ended, of kind timedOut.
Error downloadTimeLimitPassed();

}  // namespace zarnek::platform
