#include "util/unicode.h"

#include <gtest/gtest.h>

namespace zarnek {
namespace {

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string_view input;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"\u00a0a b\u3000", "a b"},          // no-break space, ideographic space
      {"\u2028\u2029\u0085x\u200a", "x"},  // line/paragraph separators, NEL, hair space
      {"\ufeffx\u200b", "\ufeffx\u200b"},  // BOM and zero-width space are not spaces
      {" \xff ", "\xff"},                  // an invalid byte is never white space
      {"\xe2\x80 ", "\xe2\x80"},           // nor is a truncated sequence
  };
  for (const Case& c : cases) EXPECT_EQ(trimSpace(c.input), c.trimmed) << c.input;
}

TEST(DecodeUtf8, RefusesMalformedSequencesOneByteAtATime) {
  struct Case {
    std::string_view input;
    bool valid;
    std::size_t length;
  };
  const Case cases[] = {
      {"a", true, 1},
      {"\u00e9", true, 2},
      {"\u2028", true, 3},
      {"\U0001F600", true, 4},
      {"\xc0\xaf", false, 1},          // overlong
      {"\xed\xa0\x80", false, 1},      // surrogate
      {"\xf4\x90\x80\x80", false, 1},  // above U+10FFFF
      {"\x80", false, 1},
      {"\xe2\x28\xa1", false, 1},
  };
  for (const Case& c : cases) {
    const Utf8Char ch = decodeUtf8(c.input, 0);
    EXPECT_EQ(ch.valid, c.valid) << c.input;
    EXPECT_EQ(ch.length, c.length) << c.input;
  }
}

TEST(ValidUtf8, KeepsValidTextAndReplacesEachInvalidByte) {
  struct Case {
    std::string_view input;
    std::string_view output;
  };
  const Case cases[] = {
      {"", ""},
      {"Сборка в /home/игрок\t", "Сборка в /home/игрок\t"},
      {"a\xff!", "a\uFFFD!"},
      {"\xd0", "\uFFFD"},                      // cut short at the end
      {"\xe2\x82x", "\uFFFD\uFFFDx"},          // cut short in the middle
      {"\xc0\xaf", "\uFFFD\uFFFD"},            // overlong "/"
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validUtf8(c.input), c.output) << c.input;
  }
}

}  // namespace
}  // namespace zarnek
