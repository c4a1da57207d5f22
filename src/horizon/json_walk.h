#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace zarnek {

// A reader for Horizon's small JSON replies that walks the reply's own text. A library tree
// would lose the order of an object's members (where a key appears twice the last one counts)
// and the exact source text of a value (the profile's `Java` keeps it), so the decoders look at
// the text through these functions instead.
//
// Every function but jsonValue takes the exact text of one value of a reply that jsonValue has
// accepted, and may take its shape for granted.

// The text of the reply's one JSON value, without a leading byte-order mark or the white space
// around it; an error when the reply is not exactly one well-formed JSON value.
Result<std::string_view> jsonValue(std::string_view reply);

// The elements of an array value, each as its exact text.
std::vector<std::string_view> jsonElements(std::string_view array);

struct JsonMember {
  std::string key;         // decoded
  std::string_view value;  // exact text
};

// The members of an object value, in document order, duplicates included.
std::vector<JsonMember> jsonMembers(std::string_view object);

// A string value's text with its escapes decoded.
std::string jsonString(std::string_view quoted);

// The type of a value, told by its first byte.
bool isJsonNull(std::string_view value);
bool isJsonString(std::string_view value);
bool isJsonBoolean(std::string_view value);
bool isJsonArray(std::string_view value);
bool isJsonObject(std::string_view value);

// A boolean value: true or false.
bool jsonBoolean(std::string_view value);

// The value's JSON type as the decoders' messages name it: "строка", "объект", "список", "null",
// "логическое значение" or "число".
std::string_view jsonKind(std::string_view value);

// Horizon's keys match field names without regard to ASCII letter case.
bool sameKey(std::string_view key, std::string_view fieldName);

}  // namespace zarnek
