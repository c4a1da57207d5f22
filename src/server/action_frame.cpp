/*
 * Turns one action request into a Reply in two stages. startAction runs on the server's thread: it
 * tries the actions lock and refuses with 409 when that lock is taken or a game is running.
 * runAction then checks the /connect address, finds Horizon and chooses the profile. runOperation
 * does the action's own work. Every reply passes through refusal or success, so each one carries
 * the gate headers.
 */
#include "server/action_frame.h"

#include <string>
#include <vector>

#include "server/launcher.h"
#include "server/server_address.h"

namespace zarnek {
namespace {

Reply refusal(unsigned status, std::string_view text) {
  return Reply::error(status, text).withGateHeaders();
}

Reply success(std::string text) {
  return Reply::text(std::move(text)).withGateHeaders();
}

// The action's own work and its success text, or the error's text alone.
Reply runOperation(Launcher& record, Action action, const std::string& horizonPath,
                   const Instance& profile, const std::string& serverAddress) {
  Operations& operations = record.operations();
  switch (action) {
    case Action::play:
      // Play opens the named world directly, while connect passes the checked server address
      // instead.
      if (auto played = record.play(horizonPath, {"--world", "Zarnek"}, profile); !played) {
        return refusal(400, played.error().text());
      }
      return success("Horizon запускает мир мастерской.");
    case Action::connect:
      if (auto played = record.play(horizonPath, {"--server", serverAddress}, profile); !played) {
        return refusal(400, played.error().text());
      }
      return success("Horizon подключается к серверу.");
    case Action::install: {
      Result<std::string> installed = operations.installPack(profile);
      if (!installed) return refusal(400, installed.error().text());
      // The installer's returned text follows the folder the pack went into.
      return success("Сборка установлена в " + profile.Home + ". " + *installed);
    }
    case Action::orders: {
      Result<std::string> installed = operations.installOrders(profile);
      if (!installed) return refusal(400, installed.error().text());
      return success("Заказы установлены. " + *installed + " Откройте мир Zarnek заново.");
    }
    case Action::mekanism:
      if (auto added = operations.addMekanism(horizonPath, profile); !added) {
        return refusal(400, added.error().text());
      }
      return success(
          "Mekanism добавлен. В профиле Zarnek официального лаунчера подтвердите сборку "
          "нативного мода.");
  }
  // Reached only for an Action value outside the five named cases.
  return refusal(500, "unknown action");
}

}  // namespace

ActionStart startAction(Launcher& record) {
  // The hold stays empty when another action already owns the lock.
  ActionStart start{record.tryActions(), std::nullopt};
  if (!start.hold) {
    start.refusal = refusal(409, "Операция уже выполняется.");
  } else if (record.status().playing) {
    start.refusal = refusal(409, "Сначала закройте текущую игру.");
  }
  return start;
}

Reply runAction(Launcher& record, Action action, std::string_view connectBody) {
  std::string address;
  // A bad address is refused before any Horizon search starts.
  if (action == Action::connect) {
    Result<std::string> checked = serverAddress(connectBody);
    if (!checked) return refusal(400, checked.error().text());
    address = std::move(*checked);
  }
  Operations& operations = record.operations();
  const Result<std::string> horizonPath = operations.findHorizon();
  if (!horizonPath) return refusal(400, horizonPath.error().text());
  const Result<Instance> profile = operations.selectProfile(*horizonPath);
  if (!profile) return refusal(400, profile.error().text());
  // For every action but connect, the address stays empty.
  return runOperation(record, action, *horizonPath, *profile, address);
}

}  // namespace zarnek
