// The configuration thread: its own thread, with the stack size asked for.
#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include "app/thread.h"

namespace velmaris::app {
namespace {

TEST(RunOnThreadWithStack, RunsTheWorkOnANewThreadWithThatStackAndWaitsForIt) {
  constexpr std::size_t kStack = 8 * 1024 * 1024;
  std::thread::id worker;
  std::size_t stack = 0;
  auto ran = run_on_thread_with_stack(kStack, [&] {
    worker = std::this_thread::get_id();
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(ran.has_value()) << ran.error().message;
  EXPECT_NE(worker, std::thread::id());
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_GE(stack, kStack);
  EXPECT_LT(stack, 2 * kStack);
}

TEST(RunOnThreadWithStack, ReportsTheSystemsReasonWhenTheThreadCannotBeMade) {
  bool ran_work = false;
  // Far beyond any address space: the system refuses the stack.
  auto ran = run_on_thread_with_stack(std::size_t{1} << 62, [&] { ran_work = true; });
  ASSERT_FALSE(ran.has_value());
  EXPECT_FALSE(ran.error().message.empty());
  EXPECT_NE(ran.error().os_code, 0);
  EXPECT_FALSE(ran_work);
}

}  // namespace
}  // namespace velmaris::app
