// Locks on files and the name check that follows them: a lock another open
// file holds, a wait ended by a stop signal, and a name that no longer
// leads to the file locked (replaced, removed, or a symbolic link put in
// its place, which only a lookup through links accepts).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "system/file_lock.h"
#include "system_fixture.h"

namespace {

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_file(); }
  void TearDown() override { ::close(fd_); }
  // A new folder holding the file f of three bytes, open on fd_.
  void fresh_file() {
    if (fd_ >= 0) ::close(fd_);
    folder_ = std::make_unique<scratch_folder>();
    file_ = *folder_ / "f";
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd_, 0);
    ASSERT_EQ(::write(fd_, "abc", 3), 3);
  }
  // Another open file of the same name, holding the lock.
  int hold_elsewhere() const {
    const int other = ::open(file_.c_str(), O_RDONLY);
    EXPECT_EQ(::flock(other, LOCK_EX), 0);
    return other;
  }
  std::unique_ptr<scratch_folder> folder_;
  std::string file_;
  int fd_ = -1;
};

}  // namespace

TEST_F(FileLockTest, LockedOnlyWhileTheNameLeadsToTheFile) {
  struct {
    const char* what;
    std::function<void(const std::string& dir, const std::string& file)> change;
    const char* name;  // the name checked, in the folder
    name_lookup lookup;
    named_lock expected;
  } const cases[] = {
      {"the file as named", nullptr, "f", name_lookup::as_given, named_lock::locked},
      {"another file renamed over it",
       [](const std::string& dir, const std::string& file) {
         std::fclose(std::fopen((dir + "/g").c_str(), "w"));
         std::rename((dir + "/g").c_str(), file.c_str());
       },
       "f", name_lookup::as_given, named_lock::replaced},
      {"removed", [](const std::string&, const std::string& file) { ::unlink(file.c_str()); }, "f",
       name_lookup::through_links, named_lock::replaced},
      {"a link to it, looked up as given",
       [](const std::string& dir, const std::string& file) { ::symlink(file.c_str(), (dir + "/link").c_str()); },
       "link", name_lookup::as_given, named_lock::replaced},
      {"a link to it, looked up through links",
       [](const std::string& dir, const std::string& file) { ::symlink(file.c_str(), (dir + "/link").c_str()); },
       "link", name_lookup::through_links, named_lock::locked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_file();
    if (c.change) c.change(folder_->path, file_);
    struct stat held;
    EXPECT_EQ(lock_named_file(fd_, *folder_ / c.name, lock_wait::no, c.lookup, held), c.expected);
    if (c.expected == named_lock::locked) {
      EXPECT_EQ(held.st_size, 3);
    }
  }
}

// Held by another open file: reported at once without waiting, or waited
// for until freed; and a wait that a stop signal ends.
TEST_F(FileLockTest, HeldElsewhereReportedWaitedForOrStopped) {
  struct stat held;
  const int other = hold_elsewhere();
  EXPECT_EQ(lock_named_file(fd_, file_, lock_wait::no, name_lookup::as_given, held), named_lock::held_elsewhere);
  ::close(other);
  EXPECT_EQ(lock_named_file(fd_, file_, lock_wait::until_free, name_lookup::as_given, held), named_lock::locked);
  ::flock(fd_, LOCK_UN);

  const int holder = hold_elsewhere();
  EXPECT_EQ(status_of_child_stopped_while_waiting([&] {
              struct stat seen;
              return lock_named_file(fd_, file_, lock_wait::until_free, name_lookup::as_given, seen) ==
                             named_lock::stopped
                         ? 0
                         : 1;
            }),
            0);
  ::close(holder);
}

// A folder's lock: had when free, not had while another holds it through
// the whole wait, and a wait that a stop signal ends.
TEST_F(FileLockTest, FolderLockWaitsAWhileOrIsStopped) {
  const int other = ::open(folder_->path.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(other, 0);
  {
    const folder_lock lock(file_, 0);
    EXPECT_TRUE(lock.held());
    const folder_lock second(file_, 0);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.error(), EWOULDBLOCK);
  }
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  EXPECT_EQ(status_of_child_stopped_while_waiting([&] {
              const folder_lock lock(file_, 60);
              return !lock.held() && lock.error() == EINTR ? 0 : 1;
            }),
            0);
  ::close(other);
  const folder_lock freed(file_, 0);
  EXPECT_TRUE(freed.held());
}
