// Horizon's list and create replies on any bytes. A list is decoded only from valid JSON: an array
// of objects or null, one record per element. A create reply laid over a record either fails and
// leaves the record as it was, or sets each text field to the last string under its key (any
// letter case), leaves it where the key is absent or null, and fails where the key holds another
// type; `Java` keeps the exact JSON text of its value.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "horizon/instance_json.h"

namespace {

using nlohmann::json;

void require(bool holds) {
  if (!holds) std::abort();
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The members of a top-level object in the order of the text: key and value (a nested value
// arrives as a discarded placeholder). Empty when the text is no JSON object.
std::optional<std::vector<std::pair<std::string, json>>> members(std::string_view text) {
  std::vector<std::pair<std::string, json>> found;
  std::string key;
  bool nested = false;
  const json parsed = json::parse(
      text,
      [&](int depth, json::parse_event_t event, json& value) {
        if (depth == 1 && event == json::parse_event_t::key) key = value.get<std::string>();
        if (depth == 1 && event == json::parse_event_t::value) found.emplace_back(key, value);
        if (depth == 1 && (event == json::parse_event_t::object_start ||
                           event == json::parse_event_t::array_start)) {
          nested = true;
        }
        if (depth == 1 &&
            (event == json::parse_event_t::object_end || event == json::parse_event_t::array_end) &&
            nested) {
          found.emplace_back(key, json::object({{"nested", true}}));
          nested = false;
        }
        return true;
      },
      false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return found;
}

const zarnek::Instance seed{"seed-id", "seed-name", "C:\\seed", "seed-kind", "seed-version", "7"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);

  const auto list = zarnek::decodeInstanceList(reply);
  if (list) {
    const json parsed = json::parse(reply, nullptr, false);
    require(!parsed.is_discarded() && (parsed.is_null() || parsed.is_array()));
    require(list->size() == (parsed.is_null() ? 0 : parsed.size()));
    for (const auto& record : *list) {
      require(record.Java.empty() || json::accept(record.Java));
    }
  }

  zarnek::Instance record = seed;
  const zarnek::Result<void> decoded = zarnek::decodeInstanceInto(reply, record);
  if (!decoded) {
    require(record == seed);
    return 0;
  }
  const auto found = members(reply);
  require(found.has_value());

  std::map<std::string, std::string zarnek::Instance::*> fields = {
      {"id", &zarnek::Instance::ID},
      {"name", &zarnek::Instance::Name},
      {"home", &zarnek::Instance::Home},
      {"kind", &zarnek::Instance::Kind},
      {"version", &zarnek::Instance::Version}};
  zarnek::Instance expected = seed;
  bool javaSeen = false;
  for (const auto& [key, value] : *found) {
    const std::string name = lower(key);
    if (name == "java") {
      javaSeen = true;
      continue;
    }
    const auto field = fields.find(name);
    if (field == fields.end() || value.is_null()) continue;
    require(value.is_string());  // any other type is a decoding failure
    expected.*(field->second) = value.get<std::string>();
  }
  expected.Java = record.Java;
  require(record == expected);
  if (javaSeen) {
    require(json::accept(record.Java));
  } else {
    require(record.Java == seed.Java);
  }
  return 0;
}
