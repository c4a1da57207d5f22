#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "horizon/instance.h"
#include "server/operations.h"
#include "server/task_starter.h"
#include "server/try_lock.h"
#include "util/error.h"

namespace zarnek {

class RequestGate;

// The control server's one state record: whether a game session runs, and the latest progress
// or outcome text for the window. There is one per process, shared by every request and the
// session task.
class Launcher {
 public:
  struct Status {
    bool playing = false;
    std::string result;
  };

  // `startTask` starts the session task; a session that cannot start fails `play`.
  explicit Launcher(Operations& operations, TaskStarter startTask = startThread);
  ~Launcher();  // waits for a running session task (only tests ever get here)
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // The request gate for this listener address and token.
  RequestGate handler(std::string listenerAddress, std::string token);

  // Tried at the start of every action and held to its end; a second action gets nothing.
  TryLock::Hold tryActions() { return actions_.tryLock(); }

  // `playing` and `result`, read together.
  Status status() const;
  // Replaces `result`.
  void progress(std::string text);
  // Waits until no game runs; the last session's outcome is then in `result`.
  void awaitSessionEnd();

  // Installs the pack, marks the game as running and starts the session task, which follows the
  // game to its end. Called with the actions lock held and no game running. When the task cannot
  // start, `playing` and `result` stay as they were and the error says so.
  [[nodiscard]] Result<void> play(const std::string& horizonPath, std::vector<std::string> playArgs,
                                  const Instance& profile);

  Operations& operations() { return operations_; }

 private:
  void sessionTask(const std::string& installMessage, const std::string& horizonPath,
                   const std::vector<std::string>& playArgs, const Instance& profile);

  Operations& operations_;
  TaskStarter startTask_;
  TryLock actions_;
  // Guards playing_ and result_ only; never held across a call into another subsystem.
  mutable std::mutex state_;
  bool playing_ = false;
  std::string result_;
  std::condition_variable sessionEnded_;  // with state_, when playing_ turns false
  std::thread session_;
};

}  // namespace zarnek
