// Whole texts in and out of files: writes in pieces, at a position or at
// the offset; reads to the end, or one byte past a most; and a read that
// waits for a FIFO's writer ended by a stop signal instead of hanging.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "system/file_bytes.h"
#include "system/stop_signals.h"
#include "system_fixture.h"

namespace {

long long offset_of(int fd) { return static_cast<long long>(::lseek(fd, 0, SEEK_CUR)); }

}  // namespace

// Written in pieces of at most `most` bytes, at a position (the offset
// unmoved) or at the offset; a device that takes nothing fails the write.
TEST(FileBytes, WritesEveryByteAtAPositionOrAtTheOffset) {
  const scratch_folder folder;
  const int fd = ::open((folder / "f").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(write_all(fd, std::string("0123456789")));
  write_options at_three;
  at_three.at = 3;
  at_three.most = 2;
  ASSERT_TRUE(write_all(fd, std::string("abcde"), at_three));
  EXPECT_EQ(offset_of(fd), 10);
  ASSERT_TRUE(write_all(fd, std::string("!")));
  std::string bytes;
  ASSERT_TRUE(read_all(fd, bytes, 0));
  EXPECT_EQ(bytes, "012abcde89!");
  ::close(fd);

  const int full = ::open("/dev/full", O_WRONLY);
  if (full >= 0) {
    errno = 0;
    EXPECT_FALSE(write_all(full, std::string("x")));
    EXPECT_EQ(errno, ENOSPC);
    ::close(full);
  }
}

// Read to the end from the offset or from a position (the offset unmoved),
// never more than one byte past `most`; a missing file is ENOENT, and a
// FIFO with no writer reads as empty unless its writer is waited for.
TEST(FileBytes, ReadsToTheEndOrOneBytePastTheMost) {
  const scratch_folder folder;
  const std::string file = folder / "f";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(write_all(fd, std::string(200000, 'q') + "end"));
  std::string bytes = "kept:";
  ASSERT_TRUE(read_all(fd, bytes, 199990));
  EXPECT_EQ(bytes, "kept:qqqqqqqqqqend");
  EXPECT_EQ(offset_of(fd), 200003);
  ::close(fd);

  struct {
    std::size_t most;
    std::size_t expected;
  } const cases[] = {{0, 1}, {10, 11}, {65535, 65536}, {65536, 65537}, {200002, 200003}, {200003, 200003}};
  for (const auto& c : cases) {
    bytes.clear();
    ASSERT_TRUE(read_file(file, bytes, c.most));
    EXPECT_EQ(bytes.size(), c.expected) << "most " << c.most;
  }

  errno = 0;
  EXPECT_FALSE(read_file(folder / "missing", bytes));
  EXPECT_EQ(errno, ENOENT);
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
  bytes = "";
  EXPECT_TRUE(read_file(folder / "fifo", bytes));
  EXPECT_EQ(bytes, "");
}

// Waiting for a FIFO's writer that never comes, a stop signal ends the read
// with EINTR: the program reports it rather than waiting for good.
TEST(FileBytes, AStopSignalEndsTheWaitForAFifosWriter) {
  const scratch_folder folder;
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(status_of_child_stopped_while_waiting([&] {
              std::string bytes;
              if (read_file(fifo, bytes, SIZE_MAX, true)) return 1;
              return errno == EINTR && stop_signal_received() == SIGTERM ? 0 : 2;
            }),
            0);
}
