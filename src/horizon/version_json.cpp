/*
 * Decodes Horizon's version replies from the slices json_walk gives. replyMembers checks the reply
 * and lists the members of its top-level object, a null reply giving none, and each decoder walks
 * them in order so that a later duplicate key replaces an earlier one. Each version string passes
 * through versionText, which refuses an embedded NUL. decodeInstalledVersions keeps the last
 * non-null Installed list; decodeInstallReply fills Installed and Prepared.
 */
#include "horizon/version_json.h"

#include <optional>

#include "horizon/json_walk.h"

namespace zarnek {
namespace {

// Builds an error that names the value's JSON type after `what`.
Error expected(std::string_view what, std::string_view value) {
  return Error::failure(std::string(what) + ", получено: " + std::string(jsonKind(value)));
}

// The members of the reply's top-level object; none for a reply of null.
Result<std::vector<JsonMember>> replyMembers(std::string_view reply) {
  const Result<std::string_view> value = jsonValue(reply);
  if (!value) return value.error();
  // A null reply yields an empty member list, which each decoder turns into its defaults.
  if (isJsonNull(*value)) return {};
  if (!isJsonObject(*value)) {
    return expected("ожидался объект JSON", *value);
  }
  return jsonMembers(*value);
}

// A version goes into a command line, where a NUL would cut it short into another version.
std::optional<std::string> versionText(std::string_view value) {
  std::string text = jsonString(value);
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return text;
}

Result<std::vector<std::string>> versionList(std::string_view list) {
  if (!isJsonArray(list)) return expected("поле Installed: ожидался список", list);
  std::vector<std::string> versions;
  for (std::string_view element : jsonElements(list)) {
    if (!isJsonString(element)) {
      // Elements are numbered from 1: since each earlier element was pushed, versions.size()+1 is
      // the failing element's position. For ["1.0", 5] the message names version 2.
      return expected("ожидалась строка", element)
          .withPrefix("версия №" + std::to_string(versions.size() + 1) + " в поле Installed: ");
    }
    std::optional<std::string> version = versionText(element);
    if (!version) {
      return Error::failure("версия №" + std::to_string(versions.size() + 1) +
                            " в поле Installed содержит нулевой байт");
    }
    versions.push_back(std::move(*version));
  }
  return versions;
}

}  // namespace

Result<std::vector<std::string>> decodeInstalledVersions(std::string_view reply) {
  using Versions = Result<std::vector<std::string>>;
  Result<std::vector<JsonMember>> members = replyMembers(reply);
  if (!members) return members.error();
  std::vector<std::string> installed;
  for (const JsonMember& member : *members) {
    if (!sameKey(member.key, "Installed") || isJsonNull(member.value)) continue;
    Versions versions = versionList(member.value);
    // A bad list fails the whole reply, even when a later Installed member would be valid.
    if (!versions) return versions;
    installed = std::move(*versions);
  }
  return installed;
}

Result<InstallReply> decodeInstallReply(std::string_view reply) {
  Result<std::vector<JsonMember>> members = replyMembers(reply);
  if (!members) return members.error();
  InstallReply decoded;
  for (const JsonMember& member : *members) {
    // Null is skipped before the key is compared, so it leaves any field at its default or earlier
    // value.
    if (isJsonNull(member.value)) continue;
    if (sameKey(member.key, "Installed")) {
      if (!isJsonString(member.value)) {
        return expected("поле Installed: ожидалась строка", member.value);
      }
      std::optional<std::string> version = versionText(member.value);
      if (!version) {
        return Error::failure("поле Installed содержит нулевой байт");
      }
      decoded.Installed = std::move(*version);
    } else if (sameKey(member.key, "Prepared")) {
      if (!isJsonBoolean(member.value)) {
        return expected("поле Prepared: ожидалось логическое значение", member.value);
      }
      decoded.Prepared = jsonBoolean(member.value);
    }
  }
  return decoded;
}

}  // namespace zarnek
