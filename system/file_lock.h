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
