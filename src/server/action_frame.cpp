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
      if (Error error = record.play(horizonPath, {"--world", "Zarnek"}, profile)) {
        return refusal(400, error.text());
      }
      return success("Horizon запускает мир мастерской.");
    case Action::connect:
      if (Error error = record.play(horizonPath, {"--server", serverAddress}, profile)) {
        return refusal(400, error.text());
      }
      return success("Horizon подключается к серверу.");
    case Action::install: {
      Result<std::string> installed = operations.installPack(profile);
      if (installed.error) return refusal(400, installed.error.text());
      return success("Сборка установлена в " + profile.Home + ". " + installed.value);
    }
    case Action::orders: {
      Result<std::string> installed = operations.installOrders(profile);
      if (installed.error) return refusal(400, installed.error.text());
      return success("Заказы установлены. " + installed.value + " Откройте мир Zarnek заново.");
    }
    case Action::mekanism:
      if (Error error = operations.addMekanism(horizonPath, profile)) {
        return refusal(400, error.text());
      }
      return success(
          "Mekanism добавлен. В профиле Zarnek официального лаунчера подтвердите сборку "
          "нативного мода.");
  }
  return refusal(500, "unknown action");
}

}  // namespace

ActionStart startAction(Launcher& record) {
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
  if (action == Action::connect) {
    Result<std::string> checked = serverAddress(connectBody);
    if (checked.error) return refusal(400, checked.error.text());
    address = std::move(checked.value);
  }
  Operations& operations = record.operations();
  const Result<std::string> horizonPath = operations.findHorizon();
  if (horizonPath.error) return refusal(400, horizonPath.error.text());
  const Result<Instance> profile = operations.selectProfile(horizonPath.value);
  if (profile.error) return refusal(400, profile.error.text());
  return runOperation(record, action, horizonPath.value, profile.value, address);
}

}  // namespace zarnek
