#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/error.h"

namespace zarnek::platform {

struct HttpHeader {
  std::string name;
  std::string value;
};

// One GET request as the client sends it: the absolute URL and the headers beyond the ones the
// HTTP library adds by itself (Host, Accept). The first request of a download has none.
struct HttpsRequest {
  std::string url;
  std::vector<HttpHeader> headers;
};

enum class RedirectAction {
  follow,  // send `next` as it stands now
  stop,    // end the download; the redirect response is the final response
};

// Asked before each redirect is followed, with the request about to be sent (its URL already
// resolved against the previous one; headers may be removed) and the requests sent so far in this
// download, oldest first. Redirects are 301, 302, 303, 307 and 308 with a Location header; any
// other response is final.
using RedirectHook =
    std::function<RedirectAction(HttpsRequest& next, const std::vector<HttpsRequest>& sent)>;

struct HttpsClientSettings {
  // Covers the whole download: connecting, the TLS handshake, every redirect and the reading of
  // the body, which goes on being timed after the response head has arrived.
  std::chrono::milliseconds timeLimit{8000};
  RedirectHook onRedirect;  // empty: every redirect is followed, within the time limit
};

// A response whose head has arrived. Its body is read on demand and closed with the object; a
// response that was moved from is not to be used.
class HttpsResponse {
 public:
  class Transfer;  // the implementation's state of the open transfer

  explicit HttpsResponse(std::unique_ptr<Transfer> transfer);
  HttpsResponse(HttpsResponse&&) noexcept;
  HttpsResponse& operator=(HttpsResponse&&) noexcept;
  ~HttpsResponse();

  int status() const;
  // The length the response announces (Content-Length); nullopt when it announces none.
  std::optional<std::int64_t> announcedLength() const;
  // The next bytes of the body, until the body ends or `limit` bytes have been read. Fails when
  // the connection breaks or the time limit strikes before then.
  Result<std::string> readBody(std::size_t limit);

 private:
  std::unique_ptr<Transfer> transfer_;
};

// An HTTPS client for single GET downloads: standard certificate verification against the
// system's store, which nothing can switch off or replace, no cookies, no compression asked for,
// no headers of the caller's own. Holds no state between downloads and
// may be used from several tasks at once.
class HttpsClient {
 public:
  explicit HttpsClient(HttpsClientSettings settings);

  // Sends the GET and follows redirects as the hook allows. Fails when no response head arrives
  // (name resolution, connection, TLS, the time limit, an unreadable redirect target).
  Result<HttpsResponse> get(const std::string& url) const;

 private:
  HttpsClientSettings settings_;
};

}  // namespace zarnek::platform
