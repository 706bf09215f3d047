#include "platform/files/atomic_file.h"

#include "platform/files/path_parts.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/runtime/exit.h"
#include "platform/runtime/signals.h"
#include "platform/runtime/write_all.h"

namespace platform {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kMostLinksFollowed = 40;  // as the kernel's own limit

// The temporaries that exist now, for a signal handler to remove: it may only
// read what is published whole, so a slot's folder and name are written
// before it is marked in use, and it is unmarked before they change.
constexpr int kMostTemporaries = 16;
struct Temporary {
  std::atomic<bool> in_use{false};
  int directory = -1;
  char name[NAME_MAX + 1] = {};
};
Temporary temporaries[kMostTemporaries];

// Async-signal-safe: unlinkat only.
void RemoveTemporaries() {
  for (Temporary& temporary : temporaries) {
    if (temporary.in_use.load()) unlinkat(temporary.directory, temporary.name, 0);
  }
}

Temporary* Publish(int directory, const std::string& name) {
  static bool restorer_added = false;
  if (!restorer_added) {
    AddEmergencyRestorer(RemoveTemporaries);
    // And at the end, after the watchers have put theirs in place: one whose
    // file never got that far (a recorder short of memory) goes too.
    AtExit(RemoveTemporaries, kAtProcessExit);
    restorer_added = true;
  }
  for (Temporary& temporary : temporaries) {
    if (temporary.in_use.load()) continue;
    temporary.directory = directory;
    std::memcpy(temporary.name, name.c_str(), name.size() + 1);
    temporary.in_use.store(true);
    return &temporary;
  }
  return nullptr;
}

void Unpublish(int directory, const std::string& name) {
  for (Temporary& temporary : temporaries) {
    if (temporary.in_use.load() && temporary.directory == directory && name == temporary.name)
      temporary.in_use.store(false);
  }
}

// No signal handled in between: a temporary that exists is always published,
// and one that is published always exists. The mask is this thread's alone:
// the program's other threads take no signal (image_queue.cpp).
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// Six characters that differ from call to call and from process to process.
std::string UniqueSuffix() {
  static std::uint64_t counter = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = ++counter * 0x9e3779b97f4a7c15u ^ static_cast<std::uint64_t>(getpid()) << 32 ^
                    static_cast<std::uint64_t>(now.tv_nsec) ^
                    static_cast<std::uint64_t>(now.tv_sec) << 20;
  x = (x ^ x >> 30) * 0xbf58476d1ce4e5b9u;
  x = (x ^ x >> 27) * 0x94d049bb133111ebu;
  x ^= x >> 31;
  static constexpr char kDigits[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string suffix(6, '0');
  for (char& digit : suffix) {
    digit = kDigits[x % 62];
    x /= 62;
  }
  return suffix;
}

// What the kernel's protected_symlinks refuses to follow: a link in a sticky
// folder that anyone may write to, owned by neither the follower nor the
// folder's owner. False with errno set when it is refused.
bool MayFollowLink(int directory, const std::string& name) {
  struct stat folder {
  }, link{};
  if (fstat(directory, &folder) != 0) return false;
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  if (fstatat(directory, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (link.st_uid == geteuid() || link.st_uid == folder.st_uid) return true;
  errno = EACCES;
  return false;
}

// What open(2) with O_CREAT refuses in a sticky folder that anyone may write
// to (the kernel's protected_regular): a file there that neither the caller
// nor the folder's owner owns. 0 when it is not refused.
int StickyRefusal(int directory, const struct stat& existing) {
  struct stat folder {};
  if (fstat(directory, &folder) != 0) return errno;
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return 0;
  if (existing.st_uid == geteuid() || existing.st_uid == folder.st_uid) return 0;
  return EACCES;
}

}  // namespace

// Names are taken relative to the target's folder, held open, so that a path
// as long as a plain write takes stays usable.
struct AtomicFile::Place {
  int directory = -1;
  std::string name;       // the target's name in its folder
  std::string temporary;  // the temporary's name there; empty in place
  int fd = -1;
  bool empty_first = false;  // a file written in place, not yet emptied
  bool stream = false;       // no regular file, or one of the program's streams
};

AtomicFile::AtomicFile(std::string path)
    : target_(std::move(path)), place_(std::make_unique<Place>()) {
  if (target_.empty()) {
    Fail(ENOENT);
    return;
  }
  if (OpenStream()) return;
  if (!FindTarget()) return;
  struct stat existing {};
  const bool replacing = fstatat(place_->directory, place_->name.c_str(), &existing, 0) == 0;
  if (!replacing && errno != ENOENT) {
    Fail(errno);
    return;
  }
  if (!replacing) {
    OpenTemporary();
    return;
  }
  if (const int refused = StickyRefusal(place_->directory, existing)) {
    Fail(refused);
    return;
  }
  // A file that a plain write could not open is not replaced either.
  if (faccessat(place_->directory, place_->name.c_str(), W_OK, AT_EACCESS) != 0) {
    Fail(errno);
    return;
  }
  // Another name of the file would keep the old bytes.
  if (existing.st_nlink == 1 &&
      OpenReplacement(existing.st_uid, existing.st_gid, existing.st_mode & 07777))
    return;
  OpenInPlace();
}

// A name that is one of the program's own output streams (/dev/stdout to a
// file, /dev/fd/2) is written through that stream, at its place, so that the
// lines written there before and after stay in order; any other name that is
// no regular file (a pipe, a terminal, a device) is opened as a plain write
// opens it. Either is written in place, since it cannot be replaced.
bool AtomicFile::OpenStream() {
  struct stat named {};
  if (stat(target_.c_str(), &named) != 0) return false;
  for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat open_stream {};
    const int flags = fcntl(stream, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || fstat(stream, &open_stream) != 0 ||
        open_stream.st_dev != named.st_dev || open_stream.st_ino != named.st_ino)
      continue;
    place_->fd = fcntl(stream, F_DUPFD_CLOEXEC, 0);
    if (place_->fd < 0) Fail(errno);
    place_->stream = true;
    return true;
  }
  if (S_ISREG(named.st_mode)) return false;
  place_->fd = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (place_->fd < 0) Fail(errno);
  place_->stream = true;
  return true;
}

// A temporary that will stand in for the file: its owner, group and mode as
// they were. False, with nothing left behind, where it cannot have them (a
// group the user is not in, another owner) or cannot be made at all (a
// folder the user may not write to): the file is then written in place.
bool AtomicFile::OpenReplacement(uid_t owner, gid_t group, mode_t mode) {
  OpenTemporary();
  if (!ok()) {
    error_.clear();
    return false;
  }
  // The owner first, where it may be given (root may): a change of owner
  // clears the set-id bits of the mode.
  if (owner != geteuid() || group != getegid()) (void)!fchown(place_->fd, owner, group);
  struct stat made {};
  if (fstat(place_->fd, &made) == 0 && made.st_uid == owner && made.st_gid == group &&
      fchmod(place_->fd, mode) == 0)
    return true;
  Abandon();
  return false;
}

// The file itself, emptied only when the first bytes go to it, so that a run
// that ends before then leaves it as it was.
void AtomicFile::OpenInPlace() {
  place_->fd = openat(place_->directory, place_->name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (place_->fd < 0) {
    Fail(errno);
    return;
  }
  place_->empty_first = true;
}

// The folder and name that a plain write of path would write: each link is
// followed, whether or not what it names exists.
bool AtomicFile::FindTarget() {
  const std::string& path = target_;
  place_->directory = open(DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  place_->name = BaseNameOf(path);
  for (int links = 0; place_->directory >= 0 && !place_->name.empty(); ++links) {
    char target[PATH_MAX];
    const ssize_t length =
        readlinkat(place_->directory, place_->name.c_str(), target, sizeof target);
    if (length < 0 && (errno == EINVAL || errno == ENOENT)) return true;  // no link
    if (length < 0) break;
    if (!MayFollowLink(place_->directory, place_->name)) break;
    if (links == kMostLinksFollowed) {
      errno = ELOOP;
      break;
    }
    if (length == sizeof target) {
      errno = ENAMETOOLONG;
      break;
    }
    const std::string next(target, static_cast<std::size_t>(length));
    if (next.find('/') != std::string::npos) {
      // Relative to the link's folder, or absolute.
      const int folder =
          openat(place_->directory, DirectoryOf(next).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      const int why = errno;
      close(place_->directory);
      place_->directory = folder;
      errno = why;
    }
    place_->name = BaseNameOf(next);
  }
  if (place_->directory >= 0 && place_->name.empty()) errno = EISDIR;
  Fail(errno);
  return false;
}

// Named after the target where its name leaves room, never longer than the
// folder's file system takes.
void AtomicFile::OpenTemporary() {
  const long longest = fpathconf(place_->directory, _PC_NAME_MAX);
  const std::size_t room = std::clamp<long>(longest > 0 ? longest : NAME_MAX, 8, NAME_MAX) - 8;
  const std::string stem = "." + place_->name.substr(0, room) + ".";
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = stem + UniqueSuffix();
    SignalsHeld held;
    place_->fd =
        openat(place_->directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (place_->fd < 0 && errno == EEXIST) continue;
    if (place_->fd < 0) break;
    if (Publish(place_->directory, name) == nullptr) {
      unlinkat(place_->directory, name.c_str(), 0);
      close(place_->fd);
      place_->fd = -1;
      errno = EMFILE;
      break;
    }
    place_->temporary = std::move(name);
    return;
  }
  Fail(errno);
}

std::string AtomicFile::Refusal(const std::string& path) {
  // Opening a pipe or a terminal twice is no test: a pipe's reader would see
  // the end of it. A folder is never written.
  struct stat named {};
  if (stat(path.c_str(), &named) == 0) {
    if (S_ISDIR(named.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(named.st_mode)) return {};
  }
  return AtomicFile(path).error();
}

AtomicFile::~AtomicFile() {
  if (!committed_) Abandon();
  if (place_->directory >= 0) close(place_->directory);
}

void AtomicFile::Fail(int error_number) {
  if (error_.empty()) error_ = std::strerror(error_number != 0 ? error_number : EIO);
}

void AtomicFile::Write(const void* data, std::size_t size) {
  if (!ok()) return;
  buffer_.append(static_cast<const char*>(data), size);
  if (buffer_.size() >= kBufferSize) Flush();
}

void AtomicFile::Push() {
  if (place_->stream && !buffer_.empty()) Flush();
}

bool AtomicFile::Flush() {
  if (ok() && place_->empty_first) {
    place_->empty_first = false;
    if (ftruncate(place_->fd, 0) != 0) Fail(errno);
  }
  if (ok()) {
    if (const int error = WriteAll(place_->fd, buffer_)) Fail(error);
  }
  buffer_.clear();
  return ok();
}

std::string AtomicFile::Commit() {
  if (ok() && Flush() && !place_->temporary.empty() && fsync(place_->fd) != 0) Fail(errno);
  if (place_->fd >= 0 && close(place_->fd) != 0) Fail(errno);
  place_->fd = -1;
  if (ok() && !place_->temporary.empty()) {
    SignalsHeld held;
    if (renameat(place_->directory, place_->temporary.c_str(), place_->directory,
                 place_->name.c_str()) == 0) {
      Unpublish(place_->directory, place_->temporary);
      place_->temporary.clear();
    } else {
      Fail(errno);
    }
  }
  if (!ok()) {
    Abandon();
    return error_;
  }
  committed_ = true;
  return {};
}

void AtomicFile::Abandon() {
  if (place_->fd >= 0) close(place_->fd);
  place_->fd = -1;
  if (!place_->temporary.empty()) {
    SignalsHeld held;
    unlinkat(place_->directory, place_->temporary.c_str(), 0);
    Unpublish(place_->directory, place_->temporary);
  }
  place_->temporary.clear();
  buffer_.clear();
}

}  // namespace platform
