#include "server/launcher.h"

#include <exception>
#include <future>
#include <optional>
#include <system_error>

#include "server/request_gate.h"

namespace zarnek {
namespace {

constexpr std::string_view sessionNotStarted = "Не удалось начать игровую сессию: ";

}  // namespace

Launcher::Launcher(Operations& operations, TaskStarter startTask)
    : operations_(operations), startTask_(std::move(startTask)) {}

Launcher::~Launcher() {
  if (session_.joinable()) session_.join();
}

RequestGate Launcher::handler(std::string listenerAddress, std::string token) {
  return RequestGate(*this, std::move(listenerAddress), std::move(token));
}

Launcher::Status Launcher::status() const {
  std::lock_guard lock(state_);
  return Status{playing_, result_};
}

void Launcher::progress(std::string text) {
  std::lock_guard lock(state_);
  result_ = std::move(text);
}

void Launcher::awaitSessionEnd() {
  std::unique_lock lock(state_);
  sessionEnded_.wait(lock, [this] { return !playing_; });
}

Result<void> Launcher::play(const std::string& horizonPath, std::vector<std::string> playArgs,
                            const Instance& profile) {
  Result<std::string> installed = operations_.installPack(profile);
  if (!installed) return installed.error();
  // The previous session task has already recorded its outcome (playing was false), so this
  // only collects its thread.
  if (session_.joinable()) session_.join();
  // The task waits until the session is marked as running, so that its outcome always comes
  // last; and nothing is marked before the task exists, so that a task that cannot start
  // changes nothing.
  std::promise<void> marked;
  try {
    session_ = startTask_([this, marked = marked.get_future().share(), message = *installed,
                           horizonPath, args = std::move(playArgs), profile] {
      marked.wait();
      sessionTask(message, horizonPath, args, profile);
    });
  } catch (const std::system_error& failure) {
    return Error::failure(std::string(sessionNotStarted) + failure.what());
  }
  {
    std::lock_guard lock(state_);
    playing_ = true;
    result_ = std::move(*installed);
  }
  marked.set_value();
  return {};
}

void Launcher::sessionTask(const std::string& installMessage, const std::string& horizonPath,
                           const std::vector<std::string>& playArgs, const Instance& profile) {
  const std::string prefix = installMessage + " ";
  const ProgressReport report = [this, &prefix](const std::string& text) {
    progress(prefix + text);
  };
  std::optional<Error> error;
  try {
    if (auto played = operations_.runGame(horizonPath, report, playArgs, profile); !played) {
      error = played.error();
    }
  } catch (const std::exception& failure) {
    // A session must always end with `playing` false, or the window would stay locked.
    error = Error::failure(failure.what());
  }
  std::lock_guard lock(state_);
  playing_ = false;
  result_ = prefix + (error ? error->text() : std::string("Игровая сессия завершена."));
  sessionEnded_.notify_all();
}

}  // namespace zarnek
