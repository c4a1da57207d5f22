#pragma once

#include <sys/types.h>

#include <mutex>

// The process groups of the children that the process layer runs, so that an end of this program
// from outside can end them too (lifetime.h).
namespace zarnek::platform {

// Held while a child is started and its group added, and while a group is removed, so that the
// program's end never falls between the two: a group is either ended with it or never started.
std::unique_lock<std::mutex> lockChildGroups();

// Both with the lock held. A group is removed before its leader is reaped: until then the leader,
// alive or a zombie, keeps the group's number from going to another process.
void addChildGroup(pid_t group);
void removeChildGroup(pid_t group);

}  // namespace zarnek::platform
