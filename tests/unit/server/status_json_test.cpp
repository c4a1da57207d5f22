#include "server/status_json.h"

#include <gtest/gtest.h>

namespace zarnek {
namespace {

TEST(EncodeStatus, EscapesForJsonAndForPages) {
  struct Case {
    std::string_view result;
    std::string_view encoded;
  };
  // Each invalid byte becomes U+FFFD: two stray bytes give two, and so does a cut three-byte
  // sequence of two bytes. DEL and characters outside the BMP pass through raw.
  const Case cases[] = {
      {"", R"("")"},
      {"Готово.", R"("Готово.")"},
      {"a & b", R"("a \u0026 b")"},
      {"<script>", R"("\u003cscript\u003e")"},
      {"\"q\" \\", R"("\"q\" \\")"},
      {"line\nnext\r\ttab", R"("line\nnext\r\ttab")"},
      {std::string_view("\x01\x1f\x00", 3), R"("\u0001\u001f\u0000")"},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"bad \xff\xfe end", R"("bad \ufffd\ufffd end")"},
      {"cut \xe2\x80", R"("cut \ufffd\ufffd")"},
      {"\x7f\U0001F600", "\"\x7f\U0001F600\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeStatus(false, c.result),
              "{\"playing\":false,\"result\":" + std::string(c.encoded) + "}\n")
        << c.result;
  }
  // The flag is written as a bare JSON boolean.
  EXPECT_EQ(encodeStatus(true, "x"), "{\"playing\":true,\"result\":\"x\"}\n");
}

}  // namespace
}  // namespace zarnek
