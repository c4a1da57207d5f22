// The status reply on any text: it parses back as JSON into the same flag and the same text, with
// every byte that is not valid UTF-8 read as U+FFFD; its bytes are valid UTF-8 without a raw
// "<", ">", "&", U+2028 or U+2029; and it is one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "server/status_json.h"
#include "util/unicode.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool playing = (data[0] & 1) != 0;
  const std::string_view result(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string body = zarnek::encodeStatus(playing, result);

  require(body.starts_with(playing ? "{\"playing\":true,\"result\":\""
                                   : "{\"playing\":false,\"result\":\""));
  require(body.ends_with("\"}\n"));
  require(body.find('\n') == body.size() - 1);
  for (const char forbidden : {'<', '>', '&', '\r', '\t'}) {
    require(body.find(forbidden) == std::string::npos);
  }
  require(body.find("\u2028") == std::string::npos && body.find("\u2029") == std::string::npos);

  // nlohmann refuses invalid UTF-8, so a parse proves the bytes valid.
  const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  require(!parsed.is_discarded() && parsed.is_object() && parsed.size() == 2);
  require(parsed["playing"].is_boolean() && parsed["playing"].get<bool>() == playing);

  std::string expected;
  for (std::size_t pos = 0; pos < result.size();) {
    const zarnek::Utf8Char ch = zarnek::decodeUtf8(result, pos);
    expected += ch.valid ? std::string(result.substr(pos, ch.length)) : std::string("\uFFFD");
    pos += ch.length;
  }
  require(parsed["result"].is_string() && parsed["result"].get<std::string>() == expected);
  return 0;
}
