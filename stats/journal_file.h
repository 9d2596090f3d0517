// The journal's file (its text is stats/journal.h's): opened and locked by
// one run, read whole, cut back, and appended to a record at a time, each
// append on the disk before it returns.
#pragma once

#include <string>

#include "stats/journal.h"

// The journal file of one run, opened and locked by it. Every call returns
// false with `error` (the reason, without the file name) on a failure.
class journal_file {
 public:
  enum class lock_result { locked, held_elsewhere, failed };

  journal_file() = default;
  journal_file(const journal_file&) = delete;
  journal_file& operator=(const journal_file&) = delete;
  ~journal_file();  // closes it, which releases the lock

  // Opens the journal, creating it if it does not exist, and takes an
  // exclusive lock on it without waiting: held_elsewhere when another
  // process holds it. The lock is on the file the name leads to once it is
  // granted (a journal removed meanwhile is opened again).
  lock_result open_locked(const std::string& path, std::string& error);
  bool read_all(std::string& bytes, std::string& error);
  // Cuts the file to `length` and flushes it to the disk.
  bool cut_to(long long length, std::string& error);
  // Appends the text and flushes it to the disk: the header of a new journal.
  bool append(const std::string& text, std::string& error);
  // Appends a record: its framing line, then its payload, then flushes the
  // file to the disk. On a failure the file is cut back to where the record
  // began, if it can be.
  bool append_record(const encoded_record& record, std::string& error);
  long long length() const { return length_; }
  // Closes it (releasing the lock and, for a removed journal, its space).
  void close();

 private:
  bool write_at_end(const std::string& text, std::string& error);
  int fd_ = -1;
  long long length_ = 0;
};
