/*
 * Decodes Horizon's profile replies into Instance records by walking the reply text with the
 * json_walk functions. jsonValue checks and trims the whole reply, jsonElements splits a list into
 * its objects, and decodeMembers applies each object's members in document order, so a later
 * duplicate key overwrites an earlier one. Text fields are found through a table of member
 * pointers, while Java is stored as its raw source text. decodeInstanceInto works on a copy and
 * assigns it back only after every member has decoded.
 */
#include "horizon/instance_json.h"

#include <string>

#include "horizon/json_walk.h"

namespace zarnek {
namespace {

// Pairs a reply key with the Instance member it fills; `field` is a pointer to member, applied as
// record.*field.
struct TextField {
  std::string_view name;
  std::string Instance::*field;
};

constexpr TextField textFields[] = {
    {"ID", &Instance::ID},     {"Name", &Instance::Name},       {"Home", &Instance::Home},
    {"Kind", &Instance::Kind}, {"Version", &Instance::Version},
};

// Lays the members of `object` over `record`, in document order.
Result<void> decodeMembers(std::string_view object, Instance& record) {
  for (const JsonMember& member : jsonMembers(object)) {
    if (sameKey(member.key, "Java")) {
      record.Java = std::string(member.value);
      continue;
    }
    // Keys compare without regard to letter case, so a key "id" fills ID; break ends the table
    // search at the first matching field.
    for (const TextField& text : textFields) {
      if (!sameKey(member.key, text.name)) continue;
      if (isJsonNull(member.value)) break;  // null keeps what is there
      if (!isJsonString(member.value)) {
        return Error::failure(
            "поле " + std::string(text.name) +
            " профиля: ожидалась строка, получено: " + std::string(jsonKind(member.value)));
      }
      record.*text.field = jsonString(member.value);
      break;
    }
  }
  return {};
}

}  // namespace

Result<std::vector<Instance>> decodeInstanceList(std::string_view reply) {
  const Result<std::string_view> value = jsonValue(reply);
  if (!value) return value.error();
  // A null reply gives an empty list rather than an error.
  if (isJsonNull(*value)) return {};
  if (!isJsonArray(*value)) {
    return Error::failure("ожидался список профилей, получено: " + std::string(jsonKind(*value)));
  }
  std::vector<Instance> records;
  for (std::string_view element : jsonElements(*value)) {
    if (!isJsonObject(element)) {
      return Error::failure(
          "профиль №" + std::to_string(records.size() + 1) +
          " в списке: ожидался объект, получено: " + std::string(jsonKind(element)));
    }
    Instance record;
    // An error in any element fails the whole list, and the records already decoded are dropped.
    if (auto done = decodeMembers(element, record); !done) return done.error();
    records.push_back(std::move(record));
  }
  return records;
}

Result<void> decodeInstanceInto(std::string_view reply, Instance& record) {
  const Result<std::string_view> value = jsonValue(reply);
  if (!value) return value.error();
  if (!isJsonObject(*value)) {
    return Error::failure("ожидался профиль (объект JSON), получено: " +
                          std::string(jsonKind(*value)));
  }
  // Decoding into a copy keeps `record` unchanged when a member fails halfway, for example after
  // Name was already set.
  Instance decoded = record;
  if (auto done = decodeMembers(*value, decoded); !done) return done.error();
  record = std::move(decoded);
  return {};
}

}  // namespace zarnek
