#include "main/same_file.h"

#include "platform/files/path_parts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// As many links as the system follows before it gives up.
constexpr int kMostLinks = 40;

// The path that a write to path would create or replace: its last part's
// links followed as far as they lead.
std::string Followed(std::string path) {
  for (int link = 0; link < kMostLinks; ++link) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0) return path;
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' ? target : platform::DirectoryOf(path) + "/" + target;
  }
  return path;
}

// The folder's own name, every link and ".." in it resolved, with the last part.
std::string Resolved(const std::string& path) {
  char* folder = realpath(platform::DirectoryOf(path).c_str(), nullptr);
  if (folder == nullptr) return path;
  std::string resolved = folder;
  std::free(folder);
  if (resolved != "/") resolved += '/';
  return resolved + platform::BaseNameOf(path);
}

struct Identity {
  dev_t device;
  ino_t inode;
  bool regular;
};

// Asked of the name itself, so that a link the kernel makes (/dev/stdout to a
// pipe) is followed too.
std::optional<Identity> Existing(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return Identity{status.st_dev, status.st_ino, S_ISREG(status.st_mode)};
}

}  // namespace

bool NameTheSameFile(const std::string& first, const std::string& second) {
  const std::string first_path = Followed(first), second_path = Followed(second);
  const auto first_file = Existing(first), second_file = Existing(second);
  if (first_file && second_file) {
    // Two writes to a device or a pipe both go through, as plain writes do.
    return first_file->regular && first_file->device == second_file->device &&
           first_file->inode == second_file->inode;
  }
  if (first_file || second_file) return false;
  return Resolved(first_path) == Resolved(second_path);
}
