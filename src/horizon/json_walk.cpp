/*
 * Reads JSON replies as slices of their own text. jsonValue first runs nlohmann's SAX parser with
 * a checker that accepts every event and only records where an error occurred. Only after that
 * does the hand-written walk (skipSpace, stringEnd, valueEnd) cut values out of the text. The walk
 * checks nothing itself and relies on the text being one well-formed value, so every other
 * function expects a slice taken from an accepted reply. Type tests look at a value's first byte
 * only.
 */
#include "horizon/json_walk.h"

#include <cstddef>
#include <nlohmann/json.hpp>

#include "util/ascii_case.h"

namespace zarnek {
namespace {

using nlohmann::json;

// Only checks that the reply is one well-formed JSON value, so that the walk below may take the
// text's shape for granted.
struct JsonChecker {
  // Byte offset the parser reported at its error, quoted in jsonValue's message.
  std::size_t errorPosition = 0;

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(json::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  // Returning false stops the parse, so sax_parse itself returns false.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    errorPosition = position;
    return false;
  }
};

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

bool isJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skipSpace(std::string_view text, std::size_t pos) {
  while (pos < text.size() && isJsonSpace(text[pos])) ++pos;
  return pos;
}

// `pos` is at the opening quote; returns the position after the closing one.
std::size_t stringEnd(std::string_view text, std::size_t pos) {
  ++pos;
  while (text[pos] != '"') pos += text[pos] == '\\' ? 2 : 1;
  return pos + 1;
}

// `pos` is at the first byte of a value; returns the position after its last byte.
std::size_t valueEnd(std::string_view text, std::size_t pos) {
  const char first = text[pos];
  if (first == '"') return stringEnd(text, pos);
  if (first == '{' || first == '[') {
    // Both bracket kinds share one counter, which well-formed text keeps balanced, and strings are
    // skipped whole so that brackets inside them do not count. For [1,{"a":[2]}] depth goes 1, 2,
    // 3 and back down, and the walk returns just past the final ].
    int depth = 0;
    while (true) {
      const char c = text[pos];
      if (c == '"') {
        pos = stringEnd(text, pos);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return pos + 1;
      ++pos;
    }
  }
  // Numbers, true, false and null end at the first separator or white space, or at the end of the
  // text for a bare top-level value such as 42.
  const std::size_t end = text.find_first_of(",]} \t\r\n", pos);
  return end == std::string_view::npos ? text.size() : end;
}

}  // namespace

Result<std::string_view> jsonValue(std::string_view reply) {
  JsonChecker checker;
  if (!json::sax_parse(reply.begin(), reply.end(), &checker)) {
    // A reply of nothing, or of white space only, gets its own message instead of a byte position.
    if (reply.find_first_not_of(" \t\r\n") == std::string_view::npos) {
      return Error::failure("пустой ответ вместо JSON");
    }
    return Error::failure("неверный JSON около байта " + std::to_string(checker.errorPosition));
  }
  // The checker accepts a leading byte-order mark; the walk does not expect one.
  if (reply.starts_with(byteOrderMark)) reply.remove_prefix(byteOrderMark.size());
  // For the reply ' {"a":1} ' followed by a newline, start is 1 and valueEnd returns 8, so the
  // slice is {"a":1}.
  const std::size_t start = skipSpace(reply, 0);
  return reply.substr(start, valueEnd(reply, start) - start);
}

std::vector<std::string_view> jsonElements(std::string_view array) {
  std::vector<std::string_view> elements;
  // The walk starts past the opening bracket; each step cuts out one element, then skips white
  // space and the comma before the next one.
  std::size_t pos = skipSpace(array, 1);
  while (array[pos] != ']') {
    const std::size_t end = valueEnd(array, pos);
    elements.push_back(array.substr(pos, end - pos));
    pos = skipSpace(array, end);
    if (array[pos] == ',') pos = skipSpace(array, pos + 1);
  }
  return elements;
}

std::vector<JsonMember> jsonMembers(std::string_view object) {
  std::vector<JsonMember> members;
  std::size_t pos = skipSpace(object, 1);
  while (object[pos] != '}') {
    const std::size_t keyEnd = stringEnd(object, pos);
    std::string key = jsonString(object.substr(pos, keyEnd - pos));
    // The ':' follows the key after optional white space; the value starts after it and after any
    // further space.
    pos = skipSpace(object, skipSpace(object, keyEnd) + 1);  // past the ":"
    const std::size_t end = valueEnd(object, pos);
    members.push_back({std::move(key), object.substr(pos, end - pos)});
    pos = skipSpace(object, end);
    if (object[pos] == ',') pos = skipSpace(object, pos + 1);
  }
  return members;
}

std::string jsonString(std::string_view quoted) {
  // The quoted slice is parsed again as a standalone JSON string, so nlohmann decodes its escapes.
  return json::parse(quoted, nullptr, false).get<std::string>();
}

bool isJsonNull(std::string_view value) {
  // In accepted text only null begins with n; numbers begin with a digit or a minus sign.
  return value.front() == 'n';
}

bool isJsonString(std::string_view value) {
  return value.front() == '"';
}

bool isJsonBoolean(std::string_view value) {
  return value.front() == 't' || value.front() == 'f';
}

bool isJsonArray(std::string_view value) {
  return value.front() == '[';
}

bool isJsonObject(std::string_view value) {
  return value.front() == '{';
}

bool jsonBoolean(std::string_view value) {
  return value.front() == 't';
}

std::string_view jsonKind(std::string_view value) {
  switch (value.front()) {
    case '"':
      return "строка";
    case '{':
      return "объект";
    case '[':
      return "список";
    case 'n':
      return "null";
    case 't':
    case 'f':
      return "логическое значение";
    default:
      return "число";
  }
}

bool sameKey(std::string_view key, std::string_view fieldName) {
  return equalsIgnoringAsciiCase(key, fieldName);
}

}  // namespace zarnek
