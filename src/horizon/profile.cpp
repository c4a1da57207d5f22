#include "horizon/profile.h"

#include <vector>

#include "horizon/command_runner.h"
#include "horizon/instance_json.h"
#include "platform/paths.h"

namespace zarnek {
namespace {

constexpr const char* profileName = "Zarnek";
constexpr const char* ownKind = "own";

// A NUL ends a text for the system: a command line or a path would be cut there and name
// another profile or another folder.
bool holdsNul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

}  // namespace

bool validProfile(const Instance& record) {
  return record.Kind == ownKind && record.Name == profileName &&
         platform::isAbsolutePath(record.Home) && !record.ID.empty() &&
         (record.Java.empty() || record.Java == "null") && !holdsNul(record.ID) &&
         !holdsNul(record.Home) && !holdsNul(record.Version);
}

Result<Instance> selectProfile(const std::string& path) {
  const Result<std::string> listed = runCommand(path, {"--json", "instance", "list"});
  if (!listed) return listed.error();
  Result<std::vector<Instance>> records = decodeInstanceList(*listed);
  if (!records) return Error::failure("Ответ Horizon: " + records.error().text());

  // The first match in Horizon's order; letter case counts.
  Instance record;
  for (Instance& candidate : *records) {
    if (candidate.Name == profileName && candidate.Kind == ownKind) {
      record = std::move(candidate);
      break;
    }
  }

  if (record.ID.empty()) {
    const Result<std::string> created =
        runCommand(path, {"--json", "instance", "create", profileName});
    if (!created) return created.error();
    if (auto done = decodeInstanceInto(*created, record); !done) return done.error();
  }

  if (!validProfile(record)) {
    return Error::failure("Для Zarnek нужен отдельный профиль Horizon с игровой папкой.");
  }
  return record;
}

}  // namespace zarnek
