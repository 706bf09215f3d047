// A file that appears under its name only when it is written whole, and then
// as a plain write of that name would leave it. Bytes go to a temporary file
// beside the target; Commit flushes it to disk and renames it over the target.
// A failed or abandoned file leaves the old one untouched and no temporary
// behind, and so does a signal that ends the program. A link is followed to
// its target, which need not exist yet, and refused where the kernel's
// protection of sticky folders would refuse it; any name a plain write takes
// is taken, and nothing a plain open refuses is done. A replaced file keeps
// its mode, owner and group. Written in place instead, as a plain write does:
// a name that is no regular file (a pipe, a terminal, a device) or one of the
// program's own output streams (/dev/stdout), and a file that may be written
// but not replaced with its owner and group kept (another user's file, a
// folder the user may not write to) or that has other names. A file written
// in place is emptied when its first bytes are written, so a run cut short
// after that leaves it cut short. In a web page the file is offered as a
// download when committed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class AtomicFile {
 public:
  // Opens the temporary file; error() says why when that fails.
  explicit AtomicFile(std::string path);
  ~AtomicFile();  // abandons the file unless it was committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Buffered; a failure is kept in error() and later writes do nothing.
  void Write(const void* data, std::size_t size);
  void Write(std::string_view text) { Write(text.data(), text.size()); }

  // Hands what is written so far to a stream (a pipe, a terminal, a device),
  // where a reader may be waiting for it or gone; a file keeps it buffered.
  void Push();

  // Puts the file in place. Returns an empty string on success, else why not.
  std::string Commit();

  // Removes the temporary file; the target stays as it was.
  void Abandon();

  const std::string& error() const { return error_; }

  // Why a file for path could not be opened now, or an empty string: what
  // a run checks before it starts. A regular file is left as it was.
  static std::string Refusal(const std::string& path);
  bool ok() const { return error_.empty(); }

 private:
  bool OpenStream();
  bool FindTarget();
  bool OpenReplacement(uid_t owner, gid_t group, mode_t mode);
  void OpenInPlace();
  void OpenTemporary();
  bool Flush();
  void Fail(int error_number);

  // Where the bytes go on disk (atomic_file.cpp); a page's files
  // (web/atomic_file.cpp) have no such place.
  struct Place;

  std::string target_;  // as given
  std::unique_ptr<Place> place_;
  bool committed_ = false;
  std::string buffer_;
  std::string error_;
};

}  // namespace platform
