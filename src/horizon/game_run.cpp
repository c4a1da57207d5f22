#include "horizon/game_run.h"

#include <algorithm>
#include <optional>

#include "horizon/command_runner.h"
#include "horizon/version_json.h"
#include "util/unicode.h"

namespace zarnek {

const char* const horizonHint =
    "Откройте официальный лаунчер Horizon, войдите в аккаунт Microsoft с Minecraft: Java Edition "
    "и выполните «Prepare & play» для этой версии.";

const std::regex& hintPattern() {
  static const std::regex pattern(
      "horizon-launcher prepare --version ([A-Za-z0-9][A-Za-z0-9._@+-]{0,150})");
  return pattern;
}

namespace {

const char* const installingText = "Официальный лаунчер загружает версию Horizon.";
const char* const preparingText =
    "Horizon готовит ресурсы из вашей Java Edition. При первом запуске это может занять несколько "
    "минут.";
const char* const playingText = "Horizon запущен. После выхода можно изменить сборку.";

bool contains(const std::vector<std::string>& versions, const std::string& version) {
  return std::find(versions.begin(), versions.end(), version) != versions.end();
}

// A profile without a version plays whatever Horizon has, so only a version that Horizon lacks,
// or having none at all, calls for an install.
bool installNeeded(const std::vector<std::string>& installed, const std::string& version) {
  if (installed.empty()) return true;
  if (version.empty()) return false;
  return !contains(installed, version);
}

// The version that a failed play's error output asks to prepare: the first hint only, so that a
// version named later in the output never replaces the one Horizon complained about first.
std::optional<std::string> versionToPrepare(const std::string& tail) {
  std::smatch match;
  if (!std::regex_search(tail, match, hintPattern())) return std::nullopt;
  return match[1].str();
}

Result<void> prepareVersion(const std::string& path, const ProgressReport& report,
                            const std::string& version) {
  report(preparingText);
  const Result<std::string> prepared = setupCommand(path, {"prepare", "--version", version});
  if (!prepared) {
    return Error::failure(std::string(horizonHint) +
                          " Подготовка завершилась ошибкой: " + prepared.error().text());
  }
  return {};
}

// Runs the game until it ends. Its output goes to the console; the tail of its error output is
// kept for the hint and for the error text.
PassThroughRun launchGame(const std::string& path, const ProgressReport& report,
                          const std::vector<std::string>& playArgs, const Instance& inst) {
  report(playingText);
  std::vector<std::string> args = {"play", "--instance", inst.ID};
  args.insert(args.end(), playArgs.begin(), playArgs.end());
  return runPassThrough(path, args);
}

// Installs the profile's version (or the latest one) and prepares it unless Horizon says it
// already is. The installed version joins `installed`.
Result<void> installVersion(const std::string& path, const ProgressReport& report,
                            const Instance& inst, std::vector<std::string>& installed) {
  report(installingText);
  const std::string wanted = inst.Version.empty() ? "latest" : inst.Version;
  const Result<std::string> reply = setupCommand(path, {"--json", "install", wanted});
  if (!reply) {
    return Error::failure(
        "Horizon не смог установить версию. Проверьте сеть и обновите официальный лаунчер: " +
        reply.error().text());
  }
  // Horizon's own words on an odd reply would not help the player; the advice does.
  const Result<InstallReply> decoded = decodeInstallReply(*reply);
  if (!decoded || decoded->Installed.empty()) {
    return Error::failure("Horizon вернул неизвестный результат установки. " +
                          std::string(horizonHint));
  }
  installed.push_back(decoded->Installed);
  if (decoded->Prepared) return {};
  return prepareVersion(path, report, decoded->Installed);
}

}  // namespace

Result<void> runGame(const std::string& path, const ProgressReport& report,
                     const std::vector<std::string>& playArgs, const Instance& inst) {
  const Result<std::string> listed = setupCommand(path, {"--json", "versions", "--installed"});
  if (!listed) {
    return Error::failure("Horizon не прочитал список версий: " + listed.error().text());
  }
  Result<std::vector<std::string>> installed = decodeInstalledVersions(*listed);
  if (!installed) {
    return Error::failure("Не удалось прочитать список версий Horizon: " +
                          installed.error().text());
  }

  if (installNeeded(*installed, inst.Version)) {
    if (auto done = installVersion(path, report, inst, *installed); !done) return done.error();
  }

  PassThroughRun run = launchGame(path, report, playArgs, inst);
  if (!run.error) return {};

  // One more try, only for a version that Horizon has: preparing one it lacks cannot help.
  const std::optional<std::string> hinted = versionToPrepare(run.tail);
  if (hinted && contains(*installed, *hinted)) {
    if (auto done = prepareVersion(path, report, *hinted); !done) return done.error();
    run = launchGame(path, report, playArgs, inst);
    if (!run.error) return {};
  }
  // The exit status says nothing to the player; Horizon's own last words may.
  return Error::failure(std::string(horizonHint) + " Подробности в окне лаунчера. " +
                        std::string(trimSpace(run.tail)));
}

}  // namespace zarnek
