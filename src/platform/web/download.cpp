#include "platform/web/download.h"

#include <emscripten.h>

namespace platform {
namespace {

// Blob URLs name data inside the page: nothing is fetched from anywhere. The
// type follows the name, so that the browser offers the right program.
// clang-format off
EM_JS(void, DownloadBlob, (const char* name, const char* bytes, int size), {
  const file = UTF8ToString(name);
  const types = {png: 'image/png', gif: 'image/gif', csv: 'text/csv'};
  const type = types[file.split('.').pop().toLowerCase()] || 'application/octet-stream';
  const blob = new Blob([HEAPU8.slice(bytes, bytes + size)], {type: type});
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = file;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(function() { URL.revokeObjectURL(link.href); }, 60000);
});
// clang-format on

}  // namespace

std::string OfferDownload(const std::string& path, std::string_view bytes) {
  const auto slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return "no file name to download it as";
  DownloadBlob(name.c_str(), bytes.data(), static_cast<int>(bytes.size()));
  return {};
}

}  // namespace platform
