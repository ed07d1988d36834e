#include "bench/cancel.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "bench/link.hpp"

namespace tavrik::bench {
namespace {

using namespace std::chrono_literals;

bool wait_for_cancel(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (cancel_requested.load()) {
      return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return cancel_requested.load();
}

struct sigaction current_action() {
  struct sigaction action {};
  sigaction(SIGINT, nullptr, &action);
  return action;
}

TEST(CancelHandler, InterruptOnlySetsTheFlag) {
  cancel_requested = false;
  ASSERT_TRUE(install_cancel_handler().ok());
  const struct sigaction installed = current_action();
  EXPECT_NE(installed.sa_handler, SIG_DFL);
  EXPECT_NE(installed.sa_handler, SIG_IGN);
  EXPECT_NE(installed.sa_flags & SA_RESTART, 0);

  // The process survives Ctrl-C; the notification thread raises the flag.
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  EXPECT_TRUE(wait_for_cancel(2000ms));

  // Every later notification is delivered as well.
  cancel_requested = false;
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  EXPECT_TRUE(wait_for_cancel(2000ms));
  cancel_requested = false;
}

TEST(CancelHandler, SecondInstallationKeepsTheFirst) {
  cancel_requested = false;
  ASSERT_TRUE(install_cancel_handler().ok());
  const struct sigaction first = current_action();
  ASSERT_TRUE(install_cancel_handler().ok());
  const struct sigaction second = current_action();
  EXPECT_EQ(first.sa_handler, second.sa_handler);
  EXPECT_EQ(first.sa_flags, second.sa_flags);
  // One notification still gives one flag, from the one thread.
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  EXPECT_TRUE(wait_for_cancel(2000ms));
  cancel_requested = false;
}

TEST(CancelHandler, InterruptedReadIsRestarted) {
  // A blocking read that a Ctrl-C interrupts carries on and gets its data.
  ASSERT_TRUE(install_cancel_handler().ok());
  cancel_requested = false;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pthread_t reader_thread = pthread_self();
  std::thread writer([&] {
    std::this_thread::sleep_for(50ms);
    pthread_kill(reader_thread, SIGINT);
    std::this_thread::sleep_for(50ms);
    const char byte = 'x';
    EXPECT_EQ(write(fds[1], &byte, 1), 1);
  });
  char got = 0;
  const ssize_t n = read(fds[0], &got, 1);
  writer.join();
  EXPECT_EQ(n, 1);
  EXPECT_EQ(got, 'x');
  EXPECT_TRUE(wait_for_cancel(2000ms));
  close(fds[0]);
  close(fds[1]);
  cancel_requested = false;
}

}  // namespace
}  // namespace tavrik::bench
