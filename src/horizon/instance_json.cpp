#include "horizon/instance_json.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace zarnek {
namespace {

using nlohmann::json;

// Only checks that the reply is one well-formed JSON value, so that the walk below may take the
// text's shape for granted. The library's own tree would lose the members' order and the exact
// source text of `Java`, which is why the walk reads the text itself.
struct JsonChecker {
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
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    errorPosition = position;
    return false;
  }
};

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The reply without a leading byte-order mark (which the checker accepts), or an error when it
// is not one JSON value.
Result<std::string_view> wellFormed(std::string_view reply) {
  JsonChecker checker;
  if (json::sax_parse(reply.begin(), reply.end(), &checker)) {
    if (reply.starts_with(byteOrderMark)) reply.remove_prefix(byteOrderMark.size());
    return Result<std::string_view>::ok(reply);
  }
  if (reply.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return Result<std::string_view>::failed("пустой ответ вместо JSON");
  }
  return Result<std::string_view>::failed("неверный JSON около байта " +
                                          std::to_string(checker.errorPosition));
}

// The walk over well-formed JSON text: positions of values and their ends.

std::size_t skipSpace(std::string_view text, std::size_t pos) {
  while (pos < text.size() &&
         (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) {
    ++pos;
  }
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
  const std::size_t end = text.find_first_of(",]} \t\r\n", pos);
  return end == std::string_view::npos ? text.size() : end;
}

// The elements of the array that opens at `pos`, each as its exact text.
std::vector<std::string_view> arrayElements(std::string_view text, std::size_t pos) {
  std::vector<std::string_view> elements;
  pos = skipSpace(text, pos + 1);
  while (text[pos] != ']') {
    const std::size_t end = valueEnd(text, pos);
    elements.push_back(text.substr(pos, end - pos));
    pos = skipSpace(text, end);
    if (text[pos] == ',') pos = skipSpace(text, pos + 1);
  }
  return elements;
}

struct Member {
  std::string_view key;    // with its quotes and escapes
  std::string_view value;  // exact text
};

// The members of the object that opens at `pos`, in document order.
std::vector<Member> objectMembers(std::string_view text, std::size_t pos) {
  std::vector<Member> members;
  pos = skipSpace(text, pos + 1);
  while (text[pos] != '}') {
    const std::size_t keyEnd = stringEnd(text, pos);
    const std::string_view key = text.substr(pos, keyEnd - pos);
    pos = skipSpace(text, skipSpace(text, keyEnd) + 1);  // past the ":"
    const std::size_t end = valueEnd(text, pos);
    members.push_back({key, text.substr(pos, end - pos)});
    pos = skipSpace(text, end);
    if (text[pos] == ',') pos = skipSpace(text, pos + 1);
  }
  return members;
}

// A JSON string's text, already known to be well-formed, with its escapes decoded.
std::string decodeString(std::string_view quoted) {
  return json::parse(quoted, nullptr, false).get<std::string>();
}

std::string_view kindOf(std::string_view value) {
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

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

struct TextField {
  std::string_view name;
  std::string instance::*field;
};

constexpr TextField textFields[] = {
    {"ID", &instance::ID},     {"Name", &instance::Name},       {"Home", &instance::Home},
    {"Kind", &instance::Kind}, {"Version", &instance::Version},
};

// Lays the members of `object` (its text starts at "{") over `record`, in document order.
Error decodeMembers(std::string_view object, instance& record) {
  for (const Member& member : objectMembers(object, 0)) {
    const std::string key = decodeString(member.key);
    if (equalsIgnoringAsciiCase(key, "Java")) {
      record.Java = std::string(member.value);
      continue;
    }
    for (const TextField& text : textFields) {
      if (!equalsIgnoringAsciiCase(key, text.name)) continue;
      if (member.value.front() == 'n') break;  // null keeps what is there
      if (member.value.front() != '"') {
        return Error::failure(
            "поле " + std::string(text.name) +
            " профиля: ожидалась строка, получено: " + std::string(kindOf(member.value)));
      }
      record.*text.field = decodeString(member.value);
      break;
    }
  }
  return Error{};
}

}  // namespace

Result<std::vector<instance>> decodeInstanceList(std::string_view reply) {
  using List = Result<std::vector<instance>>;
  const Result<std::string_view> checked = wellFormed(reply);
  if (checked.error) return List::failed(checked.error);
  const std::string_view text = checked.value;
  const std::size_t start = skipSpace(text, 0);
  if (text[start] == 'n') return List::ok({});
  if (text[start] != '[') {
    return List::failed("ожидался список профилей, получено: " +
                        std::string(kindOf(text.substr(start))));
  }
  std::vector<instance> records;
  for (std::string_view element : arrayElements(text, start)) {
    if (element.front() != '{') {
      return List::failed("профиль №" + std::to_string(records.size() + 1) +
                          " в списке: ожидался объект, получено: " + std::string(kindOf(element)));
    }
    instance record;
    if (Error error = decodeMembers(element, record)) return List::failed(std::move(error));
    records.push_back(std::move(record));
  }
  return List::ok(std::move(records));
}

Error decodeInstanceInto(std::string_view reply, instance& record) {
  const Result<std::string_view> checked = wellFormed(reply);
  if (checked.error) return checked.error;
  const std::string_view text = checked.value;
  const std::size_t start = skipSpace(text, 0);
  if (text[start] != '{') {
    return Error::failure("ожидался профиль (объект JSON), получено: " +
                          std::string(kindOf(text.substr(start))));
  }
  instance decoded = record;
  if (Error error = decodeMembers(text.substr(start), decoded)) return error;
  record = std::move(decoded);
  return Error{};
}

}  // namespace zarnek
