// The journal's file (its text is stats/journal.h's): opened and locked by
// one run, read whole, cut back, appended to a record at a time, each
// append on the disk before it returns, and removed by the run that holds
// it only while its name still leads to it.
#pragma once

#include <string>

#include "stats/journal.h"

// The journal file of one run, opened and locked by it. Every call returns
// false with `error` (the reason, without the file name) on a failure.
//
// Every run takes the lock on the journal's folder (folder_lock) around
// the steps that act on the journal by its name: opening or creating it,
// and removing it. So a run that removes its journal removes its own file,
// never one that another run has created under the name meanwhile.
class journal_file {
 public:
  enum class lock_result {
    locked,
    held_elsewhere,  // another run holds its lock
    a_link,          // the name is a symbolic link, which is not followed
    not_regular,     // `error` says what it is
    unwritable,      // it exists but cannot be opened for writing
    stopped,         // a stop signal ended the wait for the folder's lock
    failed,
  };

  journal_file() = default;
  journal_file(const journal_file&) = delete;
  journal_file& operator=(const journal_file&) = delete;
  ~journal_file();  // closes it, which releases the lock

  // Opens the journal, creating it if it does not exist, and takes an
  // exclusive lock on it without waiting. The lock is on the file the name
  // leads to once it is granted (a journal removed meanwhile is opened
  // again).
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
  // Whether the journal's name still leads to the file this run holds (it
  // has not been removed or replaced since).
  bool still_named() const;

  enum class removal {
    removed,
    not_named,  // the name leads to another file, or to none: nothing removed
    failed,
  };
  // Removes the journal by its name, under its folder's lock, if the name
  // still leads to the file this run holds; then closes it.
  removal remove(std::string& error);
  // Closes it (releasing the lock and, for a removed journal, its space).
  void close();

 private:
  bool write_at_end(const std::string& text, std::string& error);
  std::string path_;
  int fd_ = -1;
  long long length_ = 0;
};
