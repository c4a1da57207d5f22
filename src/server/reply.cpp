#include "server/reply.h"

#include "util/unicode.h"

namespace zarnek {
namespace {

constexpr const char* plainText = "text/plain; charset=utf-8";

Reply withBody(unsigned status, const char* contentType, std::string body) {
  Reply reply;
  reply.code = status;
  reply.headers.emplace_back("Content-Type", contentType);
  reply.body = std::move(body);
  return reply;
}

}  // namespace

Reply& Reply::withGateHeaders() {
  // The gate headers come first, as they are set before anything else is decided.
  headers.insert(headers.begin(), {{"Cache-Control", "no-store"},
                                   {"X-Frame-Options", "DENY"},
                                   {"Referrer-Policy", "no-referrer"}});
  return *this;
}

Reply Reply::page(std::string html) {
  return withBody(200, "text/html; charset=utf-8", std::move(html));
}

Reply Reply::status(std::string json) {
  return withBody(200, "application/json", std::move(json));
}

// Texts carry paths and Horizon's own output, which may hold any bytes; the reply says UTF-8.
Reply Reply::text(std::string text) {
  return withBody(200, plainText, validUtf8(text));
}

Reply Reply::error(unsigned status, std::string_view text) {
  Reply reply = withBody(status, plainText, validUtf8(text) + "\n");
  reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return reply;
}

}  // namespace zarnek
