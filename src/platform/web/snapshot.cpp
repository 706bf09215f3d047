// The snapshot in a web page: the PNG is offered as a download named after
// the file, since a page has no file system to write it into.
#include <emscripten.h>

#include "platform/files/png_encoder.h"
#include "platform/files/snapshot.h"

namespace platform {
namespace {

// Blob URLs name data inside the page: nothing is fetched from anywhere.
// clang-format off
EM_JS(void, OfferDownload, (const char* name, const char* bytes, int size), {
  const blob = new Blob([HEAPU8.slice(bytes, bytes + size)], {type: 'image/png'});
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = UTF8ToString(name);
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(function() { URL.revokeObjectURL(link.href); }, 60000);
});
// clang-format on

}  // namespace

std::string WriteSnapshot(const Surface& surface, const std::string& path) {
  const std::string png = EncodeSurfacePng(surface);
  const auto slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return "no file name to download it as";
  OfferDownload(name.c_str(), png.data(), static_cast<int>(png.size()));
  return {};
}

}  // namespace platform
