// The HTTPS client's request, redirects and deadline, the same on every system; the transfer of
// one request is the system's (https_client_posix.cpp, https_client_win32.cpp). Redirects are
// followed here and not by the system's library, so that the redirect hook sees every hop and
// only the headers the hook leaves are sent (no Referer is ever added).

#include "platform/https_client.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <utility>

#include "platform/https_transfer.h"

namespace zarnek::platform {
namespace {

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where a redirect leads: `location` resolved against `requestUrl`, without its fragment; empty
// when the Location cannot be read. (libcurl works this out only once the whole body has arrived.)
std::string redirectTarget(const std::string& requestUrl, const std::string& location) {
  const auto base = boost::urls::parse_uri(requestUrl);
  const auto reference = boost::urls::parse_uri_reference(location);
  if (!base || !reference) return {};
  boost::urls::url target;
  if (!boost::urls::resolve(*base, *reference, target)) return {};
  target.remove_fragment();
  return std::string(target.buffer());
}

}  // namespace

Error downloadTimeLimitPassed() {
  return Error::timedOut("the time limit for the download has passed");
}

HttpsResponse::HttpsResponse(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpsResponse::HttpsResponse(HttpsResponse&&) noexcept = default;
HttpsResponse& HttpsResponse::operator=(HttpsResponse&&) noexcept = default;
HttpsResponse::~HttpsResponse() = default;

int HttpsResponse::status() const {
  return transfer_->status();
}

std::optional<std::int64_t> HttpsResponse::announcedLength() const {
  return transfer_->announcedLength();
}

Result<std::string> HttpsResponse::readBody(std::size_t limit) {
  return transfer_->readBody(limit);
}

HttpsClient::HttpsClient(HttpsClientSettings settings) : settings_(std::move(settings)) {}

Result<HttpsResponse> HttpsClient::get(const std::string& url) const {
  const DownloadClock::time_point deadline = DownloadClock::now() + settings_.timeLimit;
  std::vector<HttpsRequest> sent;
  HttpsRequest request{url, {}};
  while (true) {
    sent.push_back(request);
    Result<std::unique_ptr<HttpsResponse::Transfer>> opened = openHttpsTransfer(request, deadline);
    if (!opened) return opened.error();
    std::unique_ptr<HttpsResponse::Transfer> transfer = std::move(*opened);
    if (!isRedirectStatus(transfer->status()) || transfer->location().empty()) {
      return HttpsResponse(std::move(transfer));
    }

    HttpsRequest next{redirectTarget(request.url, transfer->location()), request.headers};
    if (next.url.empty()) return Error::failure("the redirect target cannot be read");
    if (settings_.onRedirect && settings_.onRedirect(next, sent) == RedirectAction::stop) {
      return HttpsResponse(std::move(transfer));
    }
    request = std::move(next);
  }
}

}  // namespace zarnek::platform
