// The folder a file's name lies in, and making its entries durable: shared
// by the log append, the trace and the journal, which all create, rename or
// remove files whose names must reach the disk.
#pragma once

#include <string>

// The folder part of `path`: "." for a bare name, "/" for a file at the root.
std::string folder_of(const std::string& path);

// Flushes the folder holding `path` to the disk, so that a file created,
// renamed or removed there stays so after a crash. False when the folder
// cannot be opened or flushed (a file system that cannot flush folders,
// EINVAL, counts as flushed).
bool sync_folder(const std::string& path);
