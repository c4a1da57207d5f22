// Tasks with an owner: the group waits for every task, and drops one that cannot start.
#include "server/task_group.h"

#include <gtest/gtest.h>

#include <atomic>

#include "server_fixture.h"

namespace zarnek::testing {
namespace {

TEST(TaskGroupTest, RunsTasksSideBySideAndWaitsForAllOfThem) {
  constexpr int taskCount = 3;
  std::atomic<int> ended{0};
  // Every task is held at the barrier until all have reached it, which they can only do side by
  // side.
  Barrier allStarted;
  allStarted.close();
  {
    TaskGroup group;
    for (int i = 0; i < taskCount; ++i) {
      EXPECT_TRUE(group.start([&] {
        allStarted.pass();
        ++ended;
      }));
    }
    const bool sideBySide = allStarted.awaitArrivals(taskCount);
    allStarted.open();
    EXPECT_TRUE(sideBySide);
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
