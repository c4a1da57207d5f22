// The HTTPS client on libcurl's multi interface, so that the caller decides when the body is read
// and how much of it. Redirects are followed here and not by libcurl, so that the redirect hook
// sees every hop and only the headers the hook leaves are sent (libcurl adds no Referer).
// libcurl is loaded with the first download, not with the program.

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <string_view>
#include <utility>

#include "platform/curl_library_posix.h"
#include "platform/https_client.h"

namespace zarnek::platform {
namespace {

using Clock = std::chrono::steady_clock;

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

// One request and its response on libcurl handles of its own, closed with the object.
class HttpsResponse::Transfer {
 public:
  Transfer(const CurlLibrary& curl, Clock::time_point deadline)
      : curl_(curl), deadline_(deadline) {}
  ~Transfer() {
    if (easy_ != nullptr && multi_ != nullptr) curl_.multi_remove_handle(multi_, easy_);
    if (easy_ != nullptr) curl_.easy_cleanup(easy_);
    if (multi_ != nullptr) curl_.multi_cleanup(multi_);
    curl_.slist_free_all(headerList_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  Error start(const HttpsRequest& request) {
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
    set = set && curl_.easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader) == CURLE_OK;
    set = set && curl_.easy_setopt(easy_, CURLOPT_HEADERDATA, this) == CURLE_OK;
    set = set && curl_.easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onBody) == CURLE_OK;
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
  Error awaitHead() {
    allowance_ = 0;  // body bytes wait inside libcurl until the caller asks for them
    if (Error error = run([this] { return headDone_; })) return error;
    if (!headDone_) return finishedError("no response");
    return {};
  }

  Result<std::string> readBody(std::size_t limit) {
    allowance_ = limit;
    if (Error error = run([this, limit] { return body_.size() >= limit; })) {
      return Result<std::string>::failed(error);
    }
    if (body_.size() < limit && result_ != CURLE_OK) {
      return Result<std::string>::failed(finishedError("the body broke off"));
    }
    const std::size_t taken = std::min(limit, body_.size());
    std::string bytes = body_.substr(0, taken);
    body_.erase(0, taken);
    return Result<std::string>::ok(std::move(bytes));
  }

  int status() const { return static_cast<int>(status_); }
  bool isRedirect() const { return isRedirectStatus(status_) && !location_.empty(); }

  std::optional<std::int64_t> announcedLength() const {
    curl_off_t length = -1;
    if (curl_.easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length < 0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(length);
  }

  // Where the redirect leads, resolved against `requestUrl` without its fragment; empty when
  // the Location cannot be read. (libcurl works this out only once the whole body has arrived.)
  std::string redirectTarget(const std::string& requestUrl) const {
    const auto base = boost::urls::parse_uri(requestUrl);
    const auto reference = boost::urls::parse_uri_reference(location_);
    if (!base || !reference) return {};
    boost::urls::url target;
    if (!boost::urls::resolve(*base, *reference, target)) return {};
    target.remove_fragment();
    return std::string(target.buffer());
  }

 private:
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (startsWithIgnoringCase(line, "HTTP/")) {
      self->location_.clear();  // a new head, after an interim 1xx one
    } else if (startsWithIgnoringCase(line, "Location:")) {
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
    auto* self = static_cast<Transfer*>(user);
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
    if (errorText_[0] != '\0') return Error::failure(errorText_);
    if (result_ != CURLE_OK) return Error::failure(curl_.easy_strerror(result_));
    return Error::failure(std::string(fallback));
  }

  // Drives libcurl until `enough` holds or the transfer has ended; fails only when the deadline
  // strikes first or libcurl itself breaks down. How the transfer ended is left in result_.
  template <typename Enough>
  Error run(Enough enough) {
    while (!finished_ && !enough()) {
      if (remaining() <= Clock::duration::zero()) {
        return Error::failure("the time limit for the download has passed");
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

HttpsResponse::HttpsResponse() = default;
HttpsResponse::HttpsResponse(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpsResponse::HttpsResponse(HttpsResponse&&) noexcept = default;
HttpsResponse& HttpsResponse::operator=(HttpsResponse&&) noexcept = default;
HttpsResponse::~HttpsResponse() = default;

int HttpsResponse::status() const {
  return transfer_ ? transfer_->status() : 0;
}

std::optional<std::int64_t> HttpsResponse::announcedLength() const {
  return transfer_ ? transfer_->announcedLength() : std::nullopt;
}

Result<std::string> HttpsResponse::readBody(std::size_t limit) {
  if (!transfer_) return Result<std::string>::ok({});
  return transfer_->readBody(limit);
}

HttpsClient::HttpsClient(HttpsClientSettings settings) : settings_(std::move(settings)) {}

Result<HttpsResponse> HttpsClient::get(const std::string& url) const {
  using Got = Result<HttpsResponse>;
  const Clock::time_point deadline = Clock::now() + settings_.timeLimit;
  const Result<CurlLibrary>& curl = curlLibrary();
  if (curl.error) return Got::failed(curl.error);
  std::vector<HttpsRequest> sent;
  HttpsRequest request{url, {}};
  while (true) {
    auto transfer = std::make_unique<HttpsResponse::Transfer>(curl.value, deadline);
    if (Error error = transfer->start(request)) return Got::failed(error);
    sent.push_back(request);
    if (Error error = transfer->awaitHead()) return Got::failed(error);
    if (!transfer->isRedirect()) return Got::ok(HttpsResponse(std::move(transfer)));

    HttpsRequest next{transfer->redirectTarget(request.url), request.headers};
    if (next.url.empty()) return Got::failed("the redirect target cannot be read");
    if (settings_.onRedirect && settings_.onRedirect(next, sent) == RedirectAction::stop) {
      return Got::ok(HttpsResponse(std::move(transfer)));
    }
    request = std::move(next);
  }
}

}  // namespace zarnek::platform
