#include "stats/trace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "system/file_bytes.h"
#include "system/file_lock.h"
#include "system/folders.h"
#include "system/sha256.h"
#include "system/signal_hold.h"
#include "system/stop_signals.h"

namespace {

// Bytes gathered before each write: few enough calls, and a stop signal or
// a failure is noticed within one piece.
constexpr std::size_t piece_bytes = 1 << 16;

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
bool lead_to_one_file(const std::string& a, const std::string& b) {
  if (canonical(a) == canonical(b)) return true;
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && same_file(sa, sb);
}

bool kept_by(const std::string& path, const std::vector<std::string>& keep) {
  for (const std::string& k : keep)
    if (lead_to_one_file(path, k)) return true;
  return false;
}

// The reason a name cannot be created in its folder (fit_of_name), or "".
std::string name_limit_problem(const std::string& name) {
  const name_fit fit = fit_of_name(name);
  if (fit.verdict == name_fit::name_too_long)
    return "the name " + base_of(name) + " has " + std::to_string(fit.length) +
           " characters; this file system allows " + std::to_string(fit.allowed);
  if (fit.verdict == name_fit::path_too_long)
    return "the path " + name + " has " + std::to_string(fit.length) + " characters; the system allows " +
           std::to_string(fit.allowed);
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
    if (lead_to_one_file(path, k)) return "it is the instance file " + k + "; choose another name";
  struct stat info;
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
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held;
    // Unlocked: its writer is gone. The name must still lead to the file
    // locked, or another writer has just taken it.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        lock_named_file(fd, name, lock_wait::no, name_lookup::as_given, held) == named_lock::locked)
      ::unlink(name.c_str());
    ::close(fd);
  }
  ::closedir(entries);
}

bool whole_file::open() {
  remove_stale_temporaries();
  temporary_ = temporary_name(path_);
  for (int attempt = 0; attempt < 3; attempt++) {
    const int fd = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      // A file under this process's own number is a gone writer's (one
      // with the same number before): nobody alive writes it.
      if (errno == EEXIST && !kept_by(temporary_, keep_) && ::unlink(temporary_.c_str()) == 0) continue;
      return fail(std::strerror(errno));
    }
    struct stat held;
    const named_lock lock = lock_named_file(fd, temporary_, lock_wait::until_free, name_lookup::as_given, held);
    if (lock == named_lock::locked) {
      descriptor_ = fd;
      return true;
    }
    const int error = errno;
    ::close(fd);
    // Another run's clean-up may have taken the file between its creation
    // and the lock: then it is made again.
    if (lock == named_lock::stopped) return fail("stopped by " + signal_name(stop_signal_received()));
    if (lock != named_lock::replaced) return fail(std::strerror(error));
  }
  return fail("its temporary file keeps being removed");
}

bool whole_file::flush_buffer() {
  if (buffer_.empty()) return true;
  if (const int signal_number = held_stop_signal()) return fail("stopped by " + signal_name(signal_number));
  if (!write_all(descriptor_, buffer_)) return fail(std::strerror(errno));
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
