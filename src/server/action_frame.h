#pragma once

#include <optional>
#include <string_view>

#include "server/reply.h"
#include "server/try_lock.h"

namespace zarnek {

class Launcher;

enum class Action { play, connect, install, orders, mekanism };

// The body of /connect is read through this cap.
inline constexpr std::size_t connectBodyCap = 300;
inline constexpr std::string_view connectBodyRefusal = "Проверьте длину адреса.";

// The first steps of an action, on the server's thread: the actions lock, tried without waiting,
// and the running-game refusal. On success `hold` owns the lock until the action ends.
struct ActionStart {
  TryLock::Hold hold;
  std::optional<Reply> refusal;
};
ActionStart startAction(Launcher& record);

// The rest of an action, which may take minutes (Horizon commands, downloads): the server
// address check for /connect, Horizon and the profile, then the action's own work. Runs on a
// thread of its own while the caller holds the actions lock.
Reply runAction(Launcher& record, Action action, std::string_view connectBody);

}  // namespace zarnek
