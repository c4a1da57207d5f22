/*
 * Decides for each redirect the release client meets whether to follow it: the next URL is parsed
 * with Boost.URL and checked together with the count of requests already sent, and a followed
 * request loses its Referer header first.
 */
#include "pack/release_redirect.h"

#include <boost/url/parse.hpp>
#include <boost/url/scheme.hpp>
#include <string_view>

#include "util/ascii_case.h"

namespace zarnek {
namespace {

constexpr std::size_t maxRequestsBeforeRedirect = 3;

bool isReferer(const platform::HttpHeader& header) {
  return equalsIgnoringAsciiCase(header.name, "referer");
}

}  // namespace

platform::RedirectAction releaseRedirect(platform::HttpsRequest& next,
                                         const std::vector<platform::HttpsRequest>& sent) {
  const auto target = boost::urls::parse_uri(next.url);
  // A target that does not parse, is not https or carries user information stops the chain, and so
  // does any redirect once `sent` holds more than three requests.
  const bool allowed = target.has_value() && target->scheme_id() == boost::urls::scheme::https &&
                       !target->has_userinfo() && sent.size() <= maxRequestsBeforeRedirect;
  if (!allowed) return platform::RedirectAction::stop;
  // The previous URL is nobody's business at the next host.
  std::erase_if(next.headers, isReferer);
  return platform::RedirectAction::follow;
}

}  // namespace zarnek
