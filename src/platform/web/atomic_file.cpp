// A page's file: the bytes are handed to the page as they come, a part at a
// time, and offered as a download when committed, so the user gets the file
// whole or not at all, as on disk, however large it grows.
#include "platform/files/atomic_file.h"

#include "platform/web/download.h"

namespace platform {
namespace {

// A part of the file is handed over at this size, so that the program's
// memory holds no more of it than this.
constexpr std::size_t kPartSize = 1024 * 1024;

}  // namespace

struct AtomicFile::Place {
  Download download;
};

AtomicFile::AtomicFile(std::string path)
    : target_(std::move(path)), place_(std::make_unique<Place>()) {}

AtomicFile::~AtomicFile() = default;

// A download can always be offered.
std::string AtomicFile::Refusal(const std::string&) {
  return {};
}

void AtomicFile::Fail(int) {}

void AtomicFile::Write(const void* data, std::size_t size) {
  if (committed_) return;
  buffer_.append(static_cast<const char*>(data), size);
  if (buffer_.size() >= kPartSize) Flush();
}

// A download has no reader before it is offered.
void AtomicFile::Push() {}

bool AtomicFile::Flush() {
  place_->download.Add(buffer_);
  buffer_.clear();
  return ok();
}

std::string AtomicFile::Commit() {
  if (ok()) {
    Flush();
    error_ = place_->download.Offer(target_);
  }
  committed_ = ok();
  buffer_.clear();
  return error_;
}

void AtomicFile::Abandon() {
  place_->download.Drop();
  buffer_.clear();
}

}  // namespace platform
