// A path's folder and its last part, as a plain open would take them apart.
#pragma once

#include <string>

namespace platform {

// "a/b/c" is in "a/b"; "c" is in "."; "/c" is in "/".
inline std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

inline std::string BaseNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace platform
