// Whole texts in and out of files: every byte written, or a file read to
// its end, whatever the system does with each call (short writes and
// reads, calls interrupted by a signal); and a file cut back to a length.
// Each returns false with errno set on a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How write_all cuts a text into write calls; the defaults write it in as
// few calls as the system takes.
struct write_options {
  long long at = -1;            // a position to write at (pwrite, the offset unmoved); -1: at the offset
  std::size_t most = 0;         // the largest single write; 0: no limit
  const char* phase = nullptr;  // a phase reached after every piece (system/phases.h)
};

// Writes all `size` bytes of `data` to the descriptor. A call that writes
// nothing fails with EIO; an interrupted one is made again.
bool write_all(int fd, const char* data, std::size_t size, const write_options& options = write_options{});
inline bool write_all(int fd, const std::string& text, const write_options& options = write_options{}) {
  return write_all(fd, text.data(), text.size(), options);
}

// Reads the descriptor to the end of the file, adding the bytes to `bytes`:
// from its offset, or from `at` >= 0 (pread, the offset unmoved). Adds at
// most `most` + 1 bytes: one more tells a file longer than `most`. A call interrupted by a signal is
// made again, unless a stop signal has been noted (watch_stop_signals): a
// wait for a slow writer ends there, with EINTR.
bool read_all(int fd, std::string& bytes, long long at = -1, std::size_t most = SIZE_MAX);

// Opens the file `path` names for reading and reads it whole (read_all).
// The open does not wait for a FIFO's writer unless `wait_for_writer`, and
// ends on a stop signal as read_all does.
bool read_file(const std::string& path, std::string& bytes, std::size_t most = SIZE_MAX,
               bool wait_for_writer = false);

// Cuts the file open on `fd` to `length` bytes and flushes it to the disk.
bool cut_file(int fd, long long length);
