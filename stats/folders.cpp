/*
 * Finds a path's folder by its last slash and flushes that folder through a descriptor of its own,
 * as fsync on a file need not cover its name.
 */
#include "stats/folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool sync_folder(const std::string& path) {
  const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}
