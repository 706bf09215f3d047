// The snapshot in a web page: the PNG from our own encoder (there is no
// libpng), downloaded as the page's files are.
#include "platform/files/snapshot.h"

#include "platform/files/atomic_file.h"
#include "platform/files/png_encoder.h"

namespace platform {

std::string WriteSnapshot(const Surface& surface, const std::string& path) {
  AtomicFile file(path);
  file.Write(EncodeSurfacePng(surface));
  return file.Commit();
}

}  // namespace platform
