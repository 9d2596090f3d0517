/*
 * Splits a path at its last slash, by its text alone, and uses the folder part to flush the folder
 * or ask for its limits. The file itself is never opened or looked up, so it need not exist.
 */
#include "system/folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole path is the base.
std::string base_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool sync_folder(const std::string& path) {
  const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

name_fit fit_of_name(const std::string& path) {
  const std::string folder = folder_of(path);
  long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  long path_max = ::pathconf(folder.c_str(), _PC_PATH_MAX);
  // pathconf gives -1 both on an error and when there is no limit.
  if (name_max <= 0) name_max = NAME_MAX;
  if (path_max <= 0) path_max = PATH_MAX;
  const std::size_t base = base_of(path).size();
  // PATH_MAX counts the terminating null byte.
  if (base > static_cast<std::size_t>(name_max)) return {name_fit::name_too_long, base, name_max};
  if (path.size() + 1 > static_cast<std::size_t>(path_max)) return {name_fit::path_too_long, path.size(), path_max - 1};
  return {};
}
