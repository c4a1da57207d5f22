#include "horizon/instance_json.h"

#include <string>

#include "horizon/json_walk.h"

namespace zarnek {
namespace {

struct TextField {
  std::string_view name;
  std::string Instance::*field;
};

constexpr TextField textFields[] = {
    {"ID", &Instance::ID},     {"Name", &Instance::Name},       {"Home", &Instance::Home},
    {"Kind", &Instance::Kind}, {"Version", &Instance::Version},
};

// Lays the members of `object` over `record`, in document order.
Error decodeMembers(std::string_view object, Instance& record) {
  for (const JsonMember& member : jsonMembers(object)) {
    if (sameKey(member.key, "Java")) {
      record.Java = std::string(member.value);
      continue;
    }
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
  return Error{};
}

}  // namespace

Result<std::vector<Instance>> decodeInstanceList(std::string_view reply) {
  using List = Result<std::vector<Instance>>;
  const Result<std::string_view> value = jsonValue(reply);
  if (value.error) return List::failed(value.error);
  if (isJsonNull(value.value)) return List::ok({});
  if (!isJsonArray(value.value)) {
    return List::failed("ожидался список профилей, получено: " +
                        std::string(jsonKind(value.value)));
  }
  std::vector<Instance> records;
  for (std::string_view element : jsonElements(value.value)) {
    if (!isJsonObject(element)) {
      return List::failed(
          "профиль №" + std::to_string(records.size() + 1) +
          " в списке: ожидался объект, получено: " + std::string(jsonKind(element)));
    }
    Instance record;
    if (Error error = decodeMembers(element, record)) return List::failed(std::move(error));
    records.push_back(std::move(record));
  }
  return List::ok(std::move(records));
}

Error decodeInstanceInto(std::string_view reply, Instance& record) {
  const Result<std::string_view> value = jsonValue(reply);
  if (value.error) return value.error;
  if (!isJsonObject(value.value)) {
    return Error::failure("ожидался профиль (объект JSON), получено: " +
                          std::string(jsonKind(value.value)));
  }
  Instance decoded = record;
  if (Error error = decodeMembers(value.value, decoded)) return error;
  record = std::move(decoded);
  return Error{};
}

}  // namespace zarnek
