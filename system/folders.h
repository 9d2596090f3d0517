// The folder a file's name lies in, the names it can hold, and making its
// entries durable: for every file a process creates, renames or removes
// and whose name must reach the disk.
#pragma once

#include <cstddef>
#include <string>

// The folder part of `path`: "." for a bare name, "/" for a file at the root.
std::string folder_of(const std::string& path);

// The last part of `path`, after its last '/'.
std::string base_of(const std::string& path);

// Flushes the folder holding `path` to the disk, so that a file created,
// renamed or removed there stays so after a crash. False when the folder
// cannot be opened or flushed (a file system that cannot flush folders,
// EINVAL, counts as flushed).
bool sync_folder(const std::string& path);

// Whether `path` can be created in its folder: its base name within the
// file system's NAME_MAX, and the whole path within PATH_MAX (the system's
// own limits where the file system does not say).
struct name_fit {
  enum { fits, name_too_long, path_too_long } verdict = fits;
  std::size_t length = 0;  // the base name's length, or the path's
  long allowed = 0;        // the longest base name, or path, allowed
};
name_fit fit_of_name(const std::string& path);
