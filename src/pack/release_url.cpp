/*
 * Builds the download URL of a pack file from a release base. The base is parsed with Boost.URL
 * and refused unless it is a public HTTPS address; the version and the percent-encoded name are
 * then added to its path, which is cleaned of empty, "." and ".." segments before the URL is
 * rebuilt without a fragment.
 */
#include "pack/release_url.h"

#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/pchars.hpp>
#include <boost/url/scheme.hpp>
#include <boost/url/url.hpp>
#include <vector>

#include "util/version.h"

namespace zarnek {
namespace {

constexpr std::string_view refusal = "нужен публичный HTTPS-адрес релиза";

// The rooted path without empty and "." segments, each ".." taking away the segment before it
// and never climbing above the root.
std::string cleanRootedPath(std::string_view path) {
  std::vector<std::string_view> segments;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Doubled and trailing slashes give empty segments, so "/r//v/" cleans to "/r/v".
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string cleaned;
  for (const std::string_view segment : segments) {
    cleaned += '/';
    cleaned += segment;
  }
  // Example: "/x/../../y" keeps "x", loses it to the first "..", ignores the second at the root
  // and ends as "/y"; a path with no segment left becomes "/".
  return cleaned.empty() ? "/" : cleaned;
}

}  // namespace

Result<std::string> releaseUrl(std::string_view base, std::string_view name) {
  const auto parsed = boost::urls::parse_uri(base);
  if (!parsed) return Error::failure(std::string(refusal));
  const boost::urls::url_view view = *parsed;
  const bool publicHttps = view.scheme_id() == boost::urls::scheme::https &&
                           !view.encoded_host_address().empty() && !view.has_userinfo() &&
                           !view.has_query() &&
                           !(view.has_fragment() && !view.encoded_fragment().empty());
  if (!publicHttps) return Error::failure(std::string(refusal));

  // Taken in its encoded form, so percent escapes in the base stay as they were.
  std::string path(view.encoded_path());
  path += '/';
  path += projectVersion;
  path += '/';
  // "/" is not a pchar, so it is percent-encoded and the name stays one path segment.
  path += boost::urls::encode(name, boost::urls::pchars);

  boost::urls::url target(view);
  target.set_scheme_id(boost::urls::scheme::https);  // as the reader lowered it
  target.set_encoded_path(cleanRootedPath(path));
  target.remove_fragment();
  return std::string(target.buffer());
}

}  // namespace zarnek
