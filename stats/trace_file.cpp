/*
 * Writes a file under a temporary name and swaps a finished pair into place by renames. A caller
 * checks the names first with replace_target_problem and pair_name_problem, then takes each
 * whole_file through open, add and finish, optionally checksum, and hands both to install_pair.
 * The open descriptor carries the lock that marks the temporary as in use, so it stays open from
 * open until install_pair or the destructor closes it. The first failure sticks: later calls
 * return false and error keeps the first reason.
 */
#include "stats/trace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "stats/folders.h"
#include "stats/sha256.h"
#include "stats/signal_hold.h"

namespace {

// Bytes gathered before each write: few enough calls, and a stop signal or
// a failure is noticed within one piece.
constexpr std::size_t piece_bytes = 1 << 16;

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the base name.
std::string base_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The folder's own name for a file in it: its canonical folder and base name.
std::string canonical(const std::string& path) {
  // Only the folder is resolved, so this works for a file that does not exist yet and leaves a
  // symbolic link in the last part unresolved. If the folder cannot be resolved, the path is
  // compared as given.
  char resolved[PATH_MAX];
  if (::realpath(folder_of(path).c_str(), resolved) == nullptr) return path;
  return std::string(resolved) + "/" + base_of(path);
}

// Whether the two names lead to one file: the same canonical name, or the
// same device and inode.
bool same_file(const std::string& a, const std::string& b) {
  // The names are compared first because stat fails for a file not yet created; the inode
  // comparison then catches hard links and symbolic links.
  if (canonical(a) == canonical(b)) return true;
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool kept_by(const std::string& path, const std::vector<std::string>& keep) {
  for (const std::string& k : keep)
    if (same_file(path, k)) return true;
  return false;
}

// The reason a name cannot be created in its folder, or "".
std::string name_limit_problem(const std::string& name) {
  const std::string folder = folder_of(name);
  long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  long path_max = ::pathconf(folder.c_str(), _PC_PATH_MAX);
  // pathconf gives -1 both on an error and when there is no fixed limit; the compile-time
  // constants stand in for either.
  if (name_max <= 0) name_max = NAME_MAX;
  if (path_max <= 0) path_max = PATH_MAX;
  if (base_of(name).size() > static_cast<std::size_t>(name_max))
    return "the name " + base_of(name) + " has " + std::to_string(base_of(name).size()) +
           " characters; this file system allows " + std::to_string(name_max);
  // The system's path limit counts the terminating null, so a limit of 4096 allows 4095
  // characters.
  if (name.size() + 1 > static_cast<std::size_t>(path_max))
    return "the path " + name + " has " + std::to_string(name.size()) + " characters; the system allows " +
           std::to_string(path_max - 1);
  return "";
}

// The process number in a temporary's name "<base>.partial-<pid>", or 0
// when the name is not one.
long writer_of(const std::string& entry, const std::string& base) {
  const std::string prefix = base + ".partial-";
  if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return 0;
  long pid = 0;
  for (std::size_t i = prefix.size(); i < entry.size(); i++) {
    // The bound is tested before the multiplication, so the number never exceeds 1000000009 and
    // fits even a 32-bit long. For "t.csv.partial-412" it grows 4, 41, 412; any character that is
    // not a digit gives 0.
    if (entry[i] < '0' || entry[i] > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (entry[i] - '0');
  }
  return pid;
}

}  // namespace

std::string temporary_name(const std::string& path) {
  return path + ".partial-" + std::to_string(static_cast<long>(::getpid()));
}

std::string earlier_name(const std::string& path) {
  return path + ".earlier-" + std::to_string(static_cast<long>(::getpid()));
}

std::string pair_name_problem(const std::string& path) {
  const std::string problem = name_limit_problem(earlier_name(path));
  return problem.empty() ? "" : std::string(std::strerror(ENAMETOOLONG)) + ": " + problem;
}

std::string replace_target_problem(const std::string& path, const std::vector<std::string>& keep,
                                   bool (*is_own_kind)(const std::string& path), const char* own_kind) {
  for (const std::string& name : {path, temporary_name(path)}) {
    const std::string problem = name_limit_problem(name);
    if (!problem.empty()) return std::string(std::strerror(ENAMETOOLONG)) + ": " + problem;
  }
  for (const std::string& k : keep)
    if (same_file(path, k)) return "it is the instance file " + k + "; choose another name";
  struct stat info;
  // lstat looks at the name itself, so a symbolic link that leads nowhere counts as existing and
  // goes on to is_own_kind.
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return "";
    return std::strerror(errno);
  }
  if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
    return "it exists and is not a regular file; choose another name";
  if (!is_own_kind(path))
    return std::string("the file exists and is not ") + own_kind + "; remove it or choose another name";
  return "";
}

whole_file::whole_file(std::string path, std::vector<std::string> keep)
    : path_(std::move(path)), keep_(std::move(keep)) {}

whole_file::~whole_file() {
  if (descriptor_ >= 0) {
    // The name is removed while the lock is still held, so no other run can take the temporary for
    // a stale one in between. After a successful install_pair the descriptor is -1 and nothing
    // happens here.
    if (!installed_) ::unlink(temporary_.c_str());
    ::close(descriptor_);
  }
}

bool whole_file::fail(const std::string& why) {
  // Always returns false, so that callers can fail and return in one statement.
  if (!failed_) error_ = why;
  failed_ = true;
  return false;
}

void whole_file::remove_stale_temporaries() {
  const std::string folder = folder_of(path_);
  const std::string base = base_of(path_);
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    if (writer_of(entry->d_name, base) == 0) continue;
    const std::string name = folder == "." && path_.find('/') == std::string::npos
                                 ? std::string(entry->d_name)
                                 : folder + "/" + entry->d_name;
    if (kept_by(name, keep_)) continue;
    // O_NONBLOCK keeps a FIFO of a matching name from blocking the run, and O_NOFOLLOW refuses a
    // symbolic link. A file that cannot be opened is left in place.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held, named;
    // Unlocked: its writer is gone. The name must still lead to the file
    // locked, or another writer has just taken it.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(name.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      ::unlink(name.c_str());
    ::close(fd);
  }
  ::closedir(entries);
}

bool whole_file::open() {
  remove_stale_temporaries();
  temporary_ = temporary_name(path_);
  for (int attempt = 0; attempt < 3; attempt++) {
    // O_EXCL guarantees a new file, never one already there. Reading is needed besides writing
    // because checksum maps the file through this same descriptor.
    const int fd = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      // A file under this process's own number is a gone writer's (one
      // with the same number before): nobody alive writes it.
      if (errno == EEXIST && !kept_by(temporary_, keep_) && ::unlink(temporary_.c_str()) == 0) continue;
      return fail(std::strerror(errno));
    }
    struct stat held, named;
    const bool locked = ::flock(fd, LOCK_EX) == 0;
    // Another run's clean-up may have taken the file between its creation
    // and the lock: then it is made again.
    if (locked && ::fstat(fd, &held) == 0 && ::lstat(temporary_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      descriptor_ = fd;
      return true;
    }
    // Saved before close, which may change errno; it has a meaning only when the lock failed.
    const int error = errno;
    ::close(fd);
    if (!locked) return fail(std::strerror(error));
  }
  return fail("its temporary file keeps being removed");
}

bool whole_file::flush_buffer() {
  std::size_t at = 0;
  while (at < buffer_.size()) {
    // Checked before each write, including the retry after EINTR, so a held stop signal ends the
    // loop instead of being retried past.
    if (const int signal_number = held_stop_signal()) return fail("stopped by " + signal_name(signal_number));
    const ssize_t wrote = ::write(descriptor_, buffer_.data() + at, buffer_.size() - at);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    // Without this, a write that makes no progress would loop forever.
    if (wrote == 0) return fail(std::strerror(EIO));
    at += static_cast<std::size_t>(wrote);
  }
  buffer_.clear();
  return true;
}

bool whole_file::add(const char* data, std::size_t size) {
  if (failed_ || descriptor_ < 0) return fail(std::strerror(EBADF));
  buffer_.append(data, size);
  // With 65000 bytes held, adding 600 passes the 65536 limit and all 65600 are written; a smaller
  // total waits for a later add or for finish.
  return buffer_.size() < piece_bytes || flush_buffer();
}

bool whole_file::finish() {
  if (failed_ || descriptor_ < 0) return fail(std::strerror(EBADF));
  if (!flush_buffer()) return false;
  // The data must reach the disk before install_pair renames the file, or a crash could leave the
  // final name on incomplete contents.
  if (::fsync(descriptor_) != 0) return fail(std::strerror(errno));
  return true;
}


bool whole_file::checksum(std::size_t& bytes, std::string& sha256) {
  if (failed_ || descriptor_ < 0) return fail(std::strerror(EBADF));
  struct stat info;
  if (::fstat(descriptor_, &info) != 0) return fail(std::strerror(errno));
  // The size comes from the file, not from the buffer, so bytes not yet written by finish would be
  // missed.
  bytes = static_cast<std::size_t>(info.st_size);
  // mmap refuses a length of 0, so an empty file is hashed without a mapping.
  if (bytes == 0) {
    sha256 = sha256_hex(nullptr, 0);
    return true;
  }
  void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, descriptor_, 0);
  if (mapped == MAP_FAILED) return fail(std::strerror(errno));
  sha256 = sha256_hex(static_cast<const unsigned char*>(mapped), bytes);
  ::munmap(mapped, bytes);
  return true;
}

bool install_pair(whole_file& first, whole_file& second) {
  for (whole_file* file : {&first, &second}) {
    // Both files are checked before any name changes. From here on no signal is looked at, so a
    // stop cannot leave the pair half installed. Both must have been through finish, since nothing
    // here writes out a buffer.
    if (file->failed_ || file->descriptor_ < 0) return file->fail(std::strerror(EBADF));
    if (const int signal_number = held_stop_signal()) return file->fail("stopped by " + signal_name(signal_number));
  }
  // An earlier file under this process's number is a gone writer's.
  const std::string kept = earlier_name(first.path_);
  // link fails when its target name exists, so a leftover has to go first.
  if (!kept_by(kept, first.keep_)) ::unlink(kept.c_str());
  // A hard link gives the earlier file a second name while its own stays in place, so the rename
  // below replaces it without a moment when the name is missing. ENOENT just means there was no
  // earlier file.
  const bool had_earlier = ::link(first.path_.c_str(), kept.c_str()) == 0;
  if (!had_earlier && errno != ENOENT) return first.fail(std::strerror(errno));
  if (std::rename(first.temporary_.c_str(), first.path_.c_str()) != 0) {
    const int error = errno;
    if (had_earlier) ::unlink(kept.c_str());
    return first.fail(std::strerror(error));
  }
  // The temporary name is gone after the rename, so the destructor must no longer unlink it.
  first.installed_ = true;
  sync_folder(first.path_);  // the first is on the disk before the second
  if (std::rename(second.temporary_.c_str(), second.path_.c_str()) != 0) {
    // Kept for the message, because the calls that undo the first rename may change errno.
    const int error = errno;
    if (had_earlier)
      std::rename(kept.c_str(), first.path_.c_str());
    else
      ::unlink(first.path_.c_str());
    sync_folder(second.path_);
    return second.fail(std::strerror(error));
  }
  second.installed_ = true;
  // Only now is the earlier file expendable: until the second rename succeeded it was the way
  // back.
  if (had_earlier) ::unlink(kept.c_str());
  // The locks go with the closes, once the temporary names are gone.
  for (whole_file* file : {&first, &second}) {
    ::close(file->descriptor_);
    // Keeps the destructor from closing the descriptor again and makes any later add, finish or
    // checksum fail.
    file->descriptor_ = -1;
  }
  sync_folder(second.path_);
  return true;
}
