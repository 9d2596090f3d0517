// The journal's file by its name: what it is opened under (a link is not
// followed, a file that is not regular or not writable is named as such),
// and its removal, which takes only the file this run holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "stats/journal_file.h"
#include "system/file_bytes.h"
#include "system_fixture.h"

namespace {

std::string contents_of(const std::string& path) {
  std::string bytes;
  read_file(path, bytes);
  return bytes;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Sets or clears the file's immutable flag (only root can); false where the
// file system or the process cannot.
bool set_immutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// A file this process cannot open for writing: read-only for a user,
// immutable for root (who writes through any permission).
bool make_unwritable(const std::string& path) {
  if (::geteuid() != 0) return ::chmod(path.c_str(), 0444) == 0;
  return set_immutable(path, true);
}

}  // namespace

// What the name leads to decides the opening: a regular file (or none) is
// opened; a link, dangling or not, is refused and its target left as it was.
TEST(JournalFile, OpenedOnlyAsARegularFileOfItsOwn) {
  struct {
    const char* what;
    std::function<void(const scratch_folder&, const std::string& journal)> make;
    journal_file::lock_result expected;
    const char* error;  // what `error` says, "" when not asked
  } const cases[] = {
      {"no file yet", nullptr, journal_file::lock_result::locked, ""},
      {"a dangling link",
       [](const scratch_folder& f, const std::string& j) {
         ASSERT_EQ(::symlink((f / "target").c_str(), j.c_str()), 0);
       },
       journal_file::lock_result::a_link, ""},
      {"a link to an empty file",
       [](const scratch_folder& f, const std::string& j) {
         write_file(f / "target", "");
         ASSERT_EQ(::symlink((f / "target").c_str(), j.c_str()), 0);
       },
       journal_file::lock_result::a_link, ""},
      {"a FIFO", [](const scratch_folder&, const std::string& j) { ASSERT_EQ(::mkfifo(j.c_str(), 0644), 0); },
       journal_file::lock_result::not_regular, "a FIFO"},
      {"a directory",
       [](const scratch_folder&, const std::string& j) { ASSERT_EQ(::mkdir(j.c_str(), 0755), 0); },
       journal_file::lock_result::not_regular, "a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const scratch_folder folder;
    const std::string journal = folder / "Performance_x.journal";
    if (c.make) c.make(folder, journal);
    journal_file file;
    std::string error;
    EXPECT_EQ(file.open_locked(journal, error), c.expected) << error;
    if (*c.error != '\0') {
      EXPECT_EQ(error, c.error);
    }
    // A link's target is neither made nor written.
    struct stat target;
    if (::lstat((folder / "target").c_str(), &target) == 0) {
      EXPECT_EQ(target.st_size, 0);
      EXPECT_NE(std::string(c.what), "a dangling link");
    }
  }
}

TEST(JournalFile, OneThatCannotBeWrittenIsToldApart) {
  const scratch_folder folder;
  const std::string journal = folder / "Performance_x.journal";
  write_file(journal, "quorlan journal 2\n");
  if (!make_unwritable(journal)) GTEST_SKIP() << "this process cannot make a file it cannot write";
  journal_file file;
  std::string error;
  EXPECT_EQ(file.open_locked(journal, error), journal_file::lock_result::unwritable) << error;
  EXPECT_EQ(contents_of(journal), "quorlan journal 2\n");
  if (::geteuid() == 0) set_immutable(journal, false);
}

// The run removes its journal only while the name leads to the file it
// holds: a journal removed meanwhile, and another run's made under the same
// name, are left alone; one that cannot be removed is said to be so.
TEST(JournalFile, RemovedOnlyWhileTheNameLeadsToIt) {
  struct {
    const char* what;
    std::function<void(const std::string& journal)> meanwhile;
    journal_file::removal expected;
    bool named;         // still_named before the removal
    const char* after;  // what the name then holds: "" for nothing
  } const cases[] = {
      {"its own", nullptr, journal_file::removal::removed, true, ""},
      {"removed meanwhile", [](const std::string& j) { ::unlink(j.c_str()); },
       journal_file::removal::not_named, false, ""},
      {"another run's made under its name",
       [](const std::string& j) {
         ::unlink(j.c_str());
         write_file(j, "another run's");
       },
       journal_file::removal::not_named, false, "another run's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const scratch_folder folder;
    const std::string journal = folder / "Performance_x.journal";
    journal_file file;
    std::string error;
    ASSERT_EQ(file.open_locked(journal, error), journal_file::lock_result::locked) << error;
    ASSERT_TRUE(file.append("quorlan journal 2\n", error)) << error;
    if (c.meanwhile) c.meanwhile(journal);
    EXPECT_EQ(file.still_named(), c.named);
    EXPECT_EQ(file.remove(error), c.expected) << error;
    if (*c.after == '\0') {
      EXPECT_NE(::access(journal.c_str(), F_OK), 0);
    } else {
      EXPECT_EQ(contents_of(journal), c.after);
    }
  }
}

// A journal that cannot be removed: immutable for root, in a folder without
// write permission for anyone else.
TEST(JournalFile, OneThatCannotBeRemovedIsSaidToBe) {
  const scratch_folder folder;
  const std::string journal = folder / "Performance_x.journal";
  journal_file file;
  std::string error;
  ASSERT_EQ(file.open_locked(journal, error), journal_file::lock_result::locked) << error;
  const bool root = ::geteuid() == 0;
  if (root) {
    if (!set_immutable(journal, true)) GTEST_SKIP() << "this file system has no immutable files";
  } else {
    ASSERT_EQ(::chmod(folder.path.c_str(), 0555), 0);
  }
  EXPECT_EQ(file.remove(error), journal_file::removal::failed);
  EXPECT_EQ(error, root ? "Operation not permitted" : "Permission denied");
  EXPECT_EQ(::access(journal.c_str(), F_OK), 0);
  EXPECT_TRUE(file.still_named());
  if (root) {
    set_immutable(journal, false);
  } else {
    ::chmod(folder.path.c_str(), 0755);
  }
}
