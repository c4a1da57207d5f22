#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "server/task_starter.h"
#include "util/error.h"

namespace zarnek {

// Tasks with an owner: each runs on a thread of its own, and the group waits for all of them
// before it goes away, so that no task outlives the objects it uses. A task's thread is collected
// when the next task starts, so that a long-lived group holds only the threads still running.
class TaskGroup {
 public:
  explicit TaskGroup(TaskStarter start = startThread);
  ~TaskGroup();  // waits for every task
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Starts a task. A task that cannot start (the system has no thread to give) is dropped, and
  // the error says why.
  [[nodiscard]] Result<void> start(std::function<void()> body);

  // Waits until every task started so far has ended.
  void waitForAll();

 private:
  struct Task {
    std::thread thread;
    bool ended = false;
  };

  void collectEnded();  // with mutex_ held

  TaskStarter start_;
  std::mutex mutex_;
  std::list<Task> tasks_;  // a running task marks its own entry, so entries never move
};

}  // namespace zarnek
