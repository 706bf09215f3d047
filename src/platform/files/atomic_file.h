// A file that appears under its name only when it is written whole, and then
// as a plain write of that name would leave it. Bytes go to a temporary file
// beside the target; Commit flushes it to disk and renames it over the target.
// A failed or abandoned file leaves the old one untouched and no temporary
// behind, and so does a signal that ends the program. A link is followed to
// its target, which need not exist yet; a replaced file keeps its mode and
// owner; any name a plain write takes is taken. A target that exists and is
// no regular file (a device, a pipe) is written in place, since it cannot be
// replaced. In a web page the file is offered as a download when committed.
#pragma once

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

  // Puts the file in place. Returns an empty string on success, else why not.
  std::string Commit();

  // Removes the temporary file; the target stays as it was.
  void Abandon();

  const std::string& error() const { return error_; }
  bool ok() const { return error_.empty(); }

 private:
  bool FindTarget();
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
