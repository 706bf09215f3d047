// A page's file: the bytes are kept in memory and offered as a download when
// committed, so the user gets the file whole or not at all, as on disk.
#include "platform/files/atomic_file.h"

#include "platform/web/download.h"

namespace platform {

struct AtomicFile::Place {};

AtomicFile::AtomicFile(std::string path) : target_(std::move(path)) {}

AtomicFile::~AtomicFile() = default;

// A download can always be offered.
std::string AtomicFile::Refusal(const std::string&) {
  return {};
}

void AtomicFile::Fail(int) {}

void AtomicFile::Write(const void* data, std::size_t size) {
  if (!committed_) buffer_.append(static_cast<const char*>(data), size);
}

bool AtomicFile::Flush() {
  return ok();
}

std::string AtomicFile::Commit() {
  if (ok()) error_ = OfferDownload(target_, buffer_);
  committed_ = ok();
  buffer_.clear();
  return error_;
}

void AtomicFile::Abandon() {
  buffer_.clear();
}

}  // namespace platform
