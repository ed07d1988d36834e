#include "commands/io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tavrik::commands {
namespace {

TEST(FdSink, FirstFailureIsKeptAndNothingMoreIsWritten) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  FdSink sink(full);
  sink.write("");
  EXPECT_EQ(sink.write_error(), 0);
  sink.write("x");
  EXPECT_EQ(sink.write_error(), ENOSPC);
  EXPECT_FALSE(sink.is_terminal());
  EXPECT_EQ(sink.terminal_columns(), 0);
  ::close(full);

  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  FdSink read_only(fds[0]);  // the read end cannot be written: EBADF, as on a closed stdout
  read_only.write("x");
  EXPECT_EQ(read_only.write_error(), EBADF);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(FdSink, TerminalAndItsWidthAsTheyAreNow) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  FdSink sink(slave);
  winsize size{};
  size.ws_col = 120;
  size.ws_row = 40;
  ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &size), 0);
  EXPECT_TRUE(sink.is_terminal());
  EXPECT_EQ(sink.terminal_columns(), 120);
  size.ws_col = 60;  // the window was resized
  ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(sink.terminal_columns(), 60);
  sink.write("ok\n");
  EXPECT_EQ(sink.write_error(), 0);
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace tavrik::commands
