// Tasks with an owner: the group waits for every task, and drops one that cannot start.
#include "server/task_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "server_fixture.h"

namespace zarnek::testing {
namespace {

TEST(TaskGroupTest, RunsTasksSideBySideAndWaitsForAllOfThem) {
  constexpr int taskCount = 3;
  std::atomic<int> ended{0};
  {
    TaskGroup group;
    // Each task goes on only once all have started, which they can only do side by side.
    std::latch allStarted(taskCount);
    for (int i = 0; i < taskCount; ++i) {
      ASSERT_TRUE(group.start([&] {
        allStarted.arrive_and_wait();
        ++ended;
      }));
    }
  }
  EXPECT_EQ(ended, taskCount);
}

TEST(TaskGroupTest, WaitsAgainForTasksStartedAfterAnEarlierWait) {
  TaskGroup group;
  std::atomic<int> ended{0};
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(group.start([&ended] { ++ended; }));
    group.waitForAll();
    EXPECT_EQ(ended, round);
  }
}

TEST(TaskGroupTest, DropsATaskThatCannotStart) {
  TaskGroup group(refuseToStart);
  const Result<void> dropped = group.start([] { ADD_FAILURE() << "ran"; });
  EXPECT_TRUE(dropped.error().text().starts_with("thread: ")) << dropped.error().text();
  group.waitForAll();
}

}  // namespace
}  // namespace zarnek::testing
