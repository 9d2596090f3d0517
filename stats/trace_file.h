// Files that the run writes whole or not at all (the trace and its
// companion): each written under a temporary name beside its final one and
// flushed to the disk, then the pair renamed into place (install_pair).
//
// The temporary name holds the writer's process number,
// <file>.partial-<pid>, and the writer holds an exclusive lock (flock) on it
// while it writes. A run that finds such a file unlocked knows its writer is
// gone (killed, or the machine stopped) and removes it; one still locked
// belongs to a run writing it now and is left alone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Whether the run may replace the file `path` names with a file of its own,
// checked at start-up: "" when it may, else the reason, for one line. It may
// when nothing is there yet, or when the file there is of the run's own kind
// (`is_own_kind`, e.g. a trace of this program) and none of the files in
// `keep` (the instance), by name or by device and inode. The names the run
// will create for it (the file and its temporary) must fit the file
// system's NAME_MAX and PATH_MAX.
// `own_kind` names that kind for the message ("a trace of this program").
std::string replace_target_problem(const std::string& path, const std::vector<std::string>& keep,
                                   bool (*is_own_kind)(const std::string& path), const char* own_kind);

// The temporary name this process writes `path` under.
std::string temporary_name(const std::string& path);

// The name under which install_pair keeps an earlier `first` file while it
// puts a pair in place.
std::string earlier_name(const std::string& path);

// The reason the names install_pair makes for a first file of a pair
// (earlier_name) cannot be created, or "".
std::string pair_name_problem(const std::string& path);

// Descriptors one whole_file has open at once, at most: its temporary, and
// a folder being read or flushed, or a stale temporary being checked.
constexpr int whole_file_descriptors = 2;

class whole_file {
 public:
  // `keep`: files the writer never removes, whatever their names.
  whole_file(std::string path, std::vector<std::string> keep);
  // Removes the temporary unless it was installed.
  ~whole_file();
  whole_file(const whole_file&) = delete;
  whole_file& operator=(const whole_file&) = delete;

  // Removes the temporaries of writers that are gone, then creates and locks
  // this process's own.
  bool open();
  // Adds bytes to the file (buffered). False from the first failure on.
  bool add(const char* data, std::size_t size);
  bool add(const std::string& text) { return add(text.data(), text.size()); }
  // Writes what is buffered and flushes the file to the disk.
  bool finish();
  // The size and SHA-256 of the finished file, read back from the disk.
  bool checksum(std::size_t& bytes, std::string& sha256);

  // Why the first failure happened ("File too large", "stopped by SIGTERM").
  const std::string& error() const { return error_; }

 private:
  friend bool install_pair(whole_file& first, whole_file& second);
  bool fail(const std::string& why);
  bool flush_buffer();
  void remove_stale_temporaries();

  std::string path_;
  std::vector<std::string> keep_;
  std::string temporary_;
  int descriptor_ = -1;
  bool installed_ = false;
  bool failed_ = false;
  std::string buffer_;
  std::string error_;
};

// Puts two finished files in place so that `second` never stands without
// `first` (a trace's companion, then the trace): `first` is renamed, then
// `second`. An earlier `first` is kept under earlier_name until `second` is
// in place, and put back if `second` cannot be, so that a failure leaves an
// earlier pair as it was.
bool install_pair(whole_file& first, whole_file& second);
