// One HTTPS request on WinHTTP in its synchronous mode. WinHTTP's own redirect handling and cookie
// store are switched off: https_client.cpp follows redirects, and no Referer is ever added. Every
// blocking WinHTTP step gets the time that is left of the download's deadline as its timeout.
// The server's certificate is checked by WinHTTP alone, against the system's store.

#include <windows.h>
// winhttp.h needs the types of windows.h first.
#include <winhttp.h>

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "platform/https_transfer.h"
#include "platform/unique_handle_win32.h"
#include "platform/utf16_win32.h"

namespace zarnek::platform {
namespace {

using Clock = DownloadClock;

Error winHttpError(std::string_view step) {
  const DWORD code = GetLastError();
  if (code == ERROR_WINHTTP_TIMEOUT) return downloadTimeLimitPassed();
  return Error::failure(std::string(step) + " failed: error " + std::to_string(code));
}

// A WinHTTP handle, closed with the object.
struct WinHttpCloser {
  static void close(HINTERNET handle) { WinHttpCloseHandle(handle); }
};
using Handle = UniqueHandleOf<WinHttpCloser>;

// What WinHTTP needs of a URL: host, port and the path with its query; the fragment stays
// behind. Only "https" is spoken.
struct Target {
  std::wstring host;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTPS_PORT;
  std::wstring pathAndQuery;
};

Result<Target> targetOf(const std::string& url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return Error::failure("the URL cannot be read");
  if (parsed->scheme_id() != boost::urls::scheme::https) {
    return Error::failure("only https URLs are fetched");
  }
  Target target;
  target.host = toUtf16(std::string(parsed->host_address()));
  if (target.host.empty()) return Error::failure("the URL has no host");
  if (parsed->has_port()) {
    if (parsed->port_number() == 0) return Error::failure("the URL's port is not valid");
    target.port = parsed->port_number();
  }
  std::string path(parsed->encoded_path());
  if (path.empty()) path = "/";
  if (parsed->has_query()) path += "?" + std::string(parsed->encoded_query());
  target.pathAndQuery = toUtf16(path);
  return target;
}

// One request and its response on WinHTTP handles of its own, closed with the object.
class WinHttpTransfer final : public HttpsResponse::Transfer {
 public:
  explicit WinHttpTransfer(Clock::time_point deadline) : deadline_(deadline) {}
  ~WinHttpTransfer() override {
    // Handles go child first.
    request_ = Handle();
    connection_ = Handle();
    session_ = Handle();
  }
  // Sends the request and waits for the response head.
  Result<void> exchange(const HttpsRequest& request) {
    const Result<Target> target = targetOf(request.url);
    if (!target) return target.error();
    session_ = Handle(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_.valid()) return winHttpError("WinHttpOpen");
    if (auto done = limitTime(session_.get()); !done) return done.error();
    connection_ = Handle(WinHttpConnect(session_.get(), target->host.c_str(), target->port, 0));
    if (!connection_.valid()) return winHttpError("WinHttpConnect");
    request_ = Handle(WinHttpOpenRequest(connection_.get(), L"GET", target->pathAndQuery.c_str(),
                                         nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         WINHTTP_FLAG_SECURE));
    if (!request_.valid()) return winHttpError("WinHttpOpenRequest");
    DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled,
                          sizeof disabled)) {
      return winHttpError("WinHttpSetOption");
    }
    std::wstring headers;
    for (const HttpHeader& header : request.headers) {
      headers += toUtf16(header.name + ": " + header.value + "\r\n");
    }
    if (auto done = limitTime(request_.get()); !done) return done.error();
    if (!WinHttpSendRequest(request_.get(),
                            headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
      return winHttpError("WinHttpSendRequest");
    }
    if (auto done = limitTime(request_.get()); !done) return done.error();
    if (!WinHttpReceiveResponse(request_.get(), nullptr)) {
      return winHttpError("WinHttpReceiveResponse");
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return winHttpError("WinHttpQueryHeaders");
    }
    status_ = status;
    location_ = textHeader(WINHTTP_QUERY_LOCATION).value_or("");
    return {};
  }

  Result<std::string> readBody(std::size_t limit) override {
    std::string bytes;
    while (bytes.size() < limit && !ended_) {
      if (auto done = limitTime(request_.get()); !done) return done.error();
      const std::size_t wanted = std::min<std::size_t>(limit - bytes.size(), 64 * 1024);
      const std::size_t had = bytes.size();
      bytes.resize(had + wanted);
      DWORD read = 0;
      if (!WinHttpReadData(request_.get(), bytes.data() + had, static_cast<DWORD>(wanted), &read)) {
        return winHttpError("WinHttpReadData");
      }
      bytes.resize(had + read);
      received_ += read;
      if (read == 0) {
        ended_ = true;
        // WinHTTP reports a connection that the server closes in the middle of the body as the
        // body's normal end; only the announced length tells the two apart.
        const std::optional<std::int64_t> announced = announcedLength();
        if (announced && static_cast<std::uint64_t>(*announced) > received_) {
          return Error::failure("the connection closed before the announced length had arrived");
        }
      }
    }
    return bytes;
  }

  int status() const override { return static_cast<int>(status_); }
  const std::string& location() const override { return location_; }

  // Any number of digits is a length: one beyond 64 bits counts as the largest, which is longer
  // than any file, rather than as no length at all.
  std::optional<std::int64_t> announcedLength() const override {
    const auto text = textHeader(WINHTTP_QUERY_CONTENT_LENGTH);
    if (!text || text->empty()) return std::nullopt;
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    std::int64_t length = 0;
    for (const char c : *text) {
      if (c < '0' || c > '9') return std::nullopt;
      const int digit = c - '0';
      length = length > (largest - digit) / 10 ? largest : length * 10 + digit;
    }
    return length;
  }

 private:
  // Gives every wait of WinHTTP on `handle` the time that is left of the download.
  Result<void> limitTime(HINTERNET handle) const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) return downloadTimeLimitPassed();
    const int milliseconds = static_cast<int>(std::min<long long>(left.count(), 0x7fffffff));
    if (!WinHttpSetTimeouts(handle, milliseconds, milliseconds, milliseconds, milliseconds)) {
      return winHttpError("WinHttpSetTimeouts");
    }
    if (handle == request_.get()) {
      DWORD wait = static_cast<DWORD>(milliseconds);
      WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait, sizeof wait);
    }
    return {};
  }

  std::optional<std::string> textHeader(DWORD which) const {
    DWORD size = 0;
    WinHttpQueryHeaders(request_.get(), which, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request_.get(), which, WINHTTP_HEADER_NAME_BY_INDEX, text.data(),
                             &size, WINHTTP_NO_HEADER_INDEX)) {
      return std::nullopt;
    }
    text.resize(size / sizeof(wchar_t));
    return toUtf8(text);
  }

  Clock::time_point deadline_;
  Handle session_;
  Handle connection_;
  Handle request_;
  DWORD status_ = 0;
  std::string location_;
  std::uint64_t received_ = 0;  // bytes of the body read so far
  bool ended_ = false;
};

}  // namespace

Result<std::unique_ptr<HttpsResponse::Transfer>> openHttpsTransfer(
    const HttpsRequest& request, DownloadClock::time_point deadline) {
  auto transfer = std::make_unique<WinHttpTransfer>(deadline);
  if (auto done = transfer->exchange(request); !done) return done.error();
  return transfer;
}

}  // namespace zarnek::platform
