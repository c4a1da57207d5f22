// One HTTPS request on libcurl's multi interface, so that the caller decides when the body is read
// and how much of it. libcurl follows no redirect (https_client.cpp does) and adds no Referer.
// libcurl is loaded with the first download, not with the program.

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/curl_library_posix.h"
#include "platform/https_transfer.h"
#include "util/ascii_case.h"

namespace zarnek::platform {
namespace {

using Clock = DownloadClock;

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// One request and its response on libcurl handles of its own, closed with the object.
class CurlTransfer final : public HttpsResponse::Transfer {
 public:
  CurlTransfer(const CurlLibrary& curl, Clock::time_point deadline)
      : curl_(curl), deadline_(deadline) {}
  ~CurlTransfer() override {
    if (easy_ != nullptr && multi_ != nullptr) curl_.multi_remove_handle(multi_, easy_);
    if (easy_ != nullptr) curl_.easy_cleanup(easy_);
    if (multi_ != nullptr) curl_.multi_cleanup(multi_);
    curl_.slist_free_all(headerList_);
  }

  Result<void> start(const HttpsRequest& request) {
    multi_ = curl_.multi_init();
    easy_ = curl_.easy_init();
    if (multi_ == nullptr || easy_ == nullptr) return Error::failure("cannot set up libcurl");
    for (const HttpHeader& header : request.headers) {
      const std::string line = header.name + ": " + header.value;
      curl_slist* longer = curl_.slist_append(headerList_, line.c_str());
      if (longer == nullptr) return Error::failure("cannot set up libcurl");
      headerList_ = longer;
    }
    const long remaining = std::max<long>(1, static_cast<long>(remainingMilliseconds()));
    errorText_[0] = '\0';
    bool set = curl_.easy_setopt(easy_, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
    set = set && curl_.easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
    set = set && curl_.easy_setopt(easy_, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    set = set && curl_.easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    set = set && curl_.easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    set = set && curl_.easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    set = set && curl_.easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    set = set && curl_.easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
    // A backstop for libcurl's own waits; the loops below keep the deadline themselves.
    set = set && curl_.easy_setopt(easy_, CURLOPT_TIMEOUT_MS, remaining) == CURLE_OK;
    set = set && curl_.easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_) == CURLE_OK;
    set = set &&
          curl_.easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader) == CURLE_OK;
    set = set && curl_.easy_setopt(easy_, CURLOPT_HEADERDATA, this) == CURLE_OK;
    set = set && curl_.easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody) == CURLE_OK;
    set = set && curl_.easy_setopt(easy_, CURLOPT_WRITEDATA, this) == CURLE_OK;
    if (headerList_ != nullptr) {
      set = set && curl_.easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_) == CURLE_OK;
    }
    if (!set) return Error::failure("cannot set up libcurl");
    if (curl_.multi_add_handle(multi_, easy_) != CURLM_OK) {
      return Error::failure("cannot set up libcurl");
    }
    return {};
  }

  // Runs the transfer until the response head has arrived.
  Result<void> awaitHead() {
    allowance_ = 0;  // body bytes wait inside libcurl until the caller asks for them
    if (auto done = run([this] { return headDone_; }); !done) return done.error();
    if (!headDone_) return finishedError("no response");
    return {};
  }

  Result<std::string> readBody(std::size_t limit) override {
    allowance_ = limit;
    if (auto done = run([this, limit] { return body_.size() >= limit; }); !done) {
      return done.error();
    }
    if (body_.size() < limit && result_ != CURLE_OK) {
      return finishedError("the body broke off");
    }
    const std::size_t taken = std::min(limit, body_.size());
    std::string bytes = body_.substr(0, taken);
    body_.erase(0, taken);
    return bytes;
  }

  int status() const override { return static_cast<int>(status_); }
  const std::string& location() const override { return location_; }

  std::optional<std::int64_t> announcedLength() const override {
    curl_off_t length = -1;
    if (curl_.easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length < 0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(length);
  }

 private:
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<CurlTransfer*>(user);
    const std::string_view line(data, size * count);
    if (startsWithIgnoringAsciiCase(line, "HTTP/")) {
      self->location_.clear();  // a new head, after an interim 1xx one
    } else if (startsWithIgnoringAsciiCase(line, "Location:")) {
      self->location_ = trimBlanks(line.substr(9));
    } else if (trimBlanks(line).empty()) {
      long status = 0;
      self->curl_.easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200) {
        self->status_ = status;
        self->headDone_ = true;
      }
    }
    return size * count;
  }

  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<CurlTransfer*>(user);
    // Holding back keeps what is in memory to the caller's limit plus one piece of libcurl's.
    if (self->body_.size() >= self->allowance_) {
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self->body_.append(data, size * count);
    return size * count;
  }

  Clock::duration remaining() const { return deadline_ - Clock::now(); }
  long long remainingMilliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(remaining()).count();
  }

  Error finishedError(std::string_view fallback) const {
    const ErrorKind kind =
        result_ == CURLE_OPERATION_TIMEDOUT ? ErrorKind::timedOut : ErrorKind::failed;
    if (errorText_[0] != '\0') return Error(kind, errorText_);
    if (result_ != CURLE_OK) return Error(kind, curl_.easy_strerror(result_));
    return Error::failure(std::string(fallback));
  }

  // Drives libcurl until `enough` holds or the transfer has ended; fails only when the deadline
  // strikes first or libcurl itself breaks down. How the transfer ended is left in result_.
  template <typename Enough>
  Result<void> run(Enough enough) {
    while (!finished_ && !enough()) {
      if (remaining() <= Clock::duration::zero()) {
        return downloadTimeLimitPassed();
      }
      if (paused_) {
        paused_ = false;
        curl_.easy_pause(easy_, CURLPAUSE_CONT);
      }
      int running = 0;
      if (const CURLMcode code = curl_.multi_perform(multi_, &running); code != CURLM_OK) {
        return Error::failure(curl_.multi_strerror(code));
      }
      int queued = 0;
      while (CURLMsg* message = curl_.multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
          finished_ = true;
          result_ = message->data.result;
        }
      }
      if (finished_ || enough()) break;
      const long long wait = std::clamp<long long>(remainingMilliseconds(), 1, 1000);
      if (const CURLMcode code =
              curl_.multi_poll(multi_, nullptr, 0, static_cast<int>(wait), nullptr);
          code != CURLM_OK) {
        return Error::failure(curl_.multi_strerror(code));
      }
    }
    return {};
  }

  const CurlLibrary& curl_;
  Clock::time_point deadline_;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  char errorText_[CURL_ERROR_SIZE] = {};

  long status_ = 0;
  std::string location_;
  bool headDone_ = false;

  std::string body_;           // received and not yet handed out
  std::size_t allowance_ = 0;  // how much body_ may hold before libcurl is held back
  bool paused_ = false;
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
};

}  // namespace

Result<std::unique_ptr<HttpsResponse::Transfer>> openHttpsTransfer(
    const HttpsRequest& request, DownloadClock::time_point deadline) {
  const Result<CurlLibrary>& curl = curlLibrary();
  if (!curl) return curl.error();
  auto transfer = std::make_unique<CurlTransfer>(*curl, deadline);
  if (auto done = transfer->start(request); !done) return done.error();
  if (auto done = transfer->awaitHead(); !done) return done.error();
  return transfer;
}

}  // namespace zarnek::platform
