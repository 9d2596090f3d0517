// Exclusive locks on files (flock), held through an open descriptor until it
// is closed, and which file a name leads to. A lock guards the file it was
// taken on, not its name: a file removed or replaced under its name while a
// process waited for the lock is not the one named any more, so the name is
// checked once the lock is held.
#pragma once

#include <sys/stat.h>

#include <string>

// Whether two files found by stat are one file: the same device and inode.
bool same_file(const struct stat& a, const struct stat& b);

// What a file that is not a regular one is, for a message ("a FIFO", "a
// directory", ...).
const char* kind_of(mode_t mode);

// Whether the file open on `fd` is the one `path` leads to (through
// symbolic links); false when either cannot be looked up.
bool is_file_named(int fd, const std::string& path);

enum class lock_wait {
  no,          // a lock another open file holds is reported at once
  until_free,  // waits until it is free, or a stop signal is noted (watch_stop_signals)
};

// How the name is looked up once the lock is held.
enum class name_lookup {
  as_given,       // lstat: a symbolic link put in the file's place is another file
  through_links,  // stat
};

enum class named_lock {
  locked,          // the lock is held and the name leads to the file locked
  held_elsewhere,  // lock_wait::no: another open file holds the lock
  stopped,         // lock_wait::until_free: a stop signal ended the wait
  replaced,        // the lock is held, but the name leads elsewhere (or nowhere): open it again
  failed,          // errno says why
};

// Takes an exclusive lock on the file open on `fd`, then checks that `path`
// still leads to it. On `locked`, `held` is the file's stat as it is under
// the lock (its length, which a waiting run may have changed).
named_lock lock_named_file(int fd, const std::string& path, lock_wait wait, name_lookup lookup,
                           struct stat& held);

// An exclusive lock on a folder (on the folder itself), held while the
// object lives. A process that creates or takes up a file by name in the
// folder, or removes one by name, takes it around that step alone: a name
// checked under it still leads to the same file when it is acted on, as no
// other holder can put another file under that name meanwhile.
class folder_lock {
 public:
  // Takes the lock on the folder holding `path`, waiting at most `seconds`
  // for another holder to release it (a holder keeps it only for a moment);
  // a stop signal noted (watch_stop_signals) ends the wait.
  folder_lock(const std::string& path, int seconds);
  ~folder_lock();
  folder_lock(const folder_lock&) = delete;
  folder_lock& operator=(const folder_lock&) = delete;
  bool held() const { return fd_ >= 0; }
  // Flushes the folder to the disk through the lock's own descriptor (see
  // sync_folder): false when it cannot be flushed, or the lock is not held.
  bool sync_folder() const;
  // Why it is not held: EACCES and the like (the folder cannot be opened),
  // EWOULDBLOCK (another holder kept it through the wait), EINTR (a stop
  // signal), or what the lock itself failed with.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};
