#include "platform/web/download.h"

#include <emscripten.h>

namespace platform {
namespace {

// The parts of each download not yet offered, by number, on the page's side.
// Blob URLs name data inside the page: nothing is fetched from anywhere. The
// type follows the name, so that the browser offers the right program.
// clang-format off
EM_JS(void, AddPart, (int id, const char* bytes, int size), {
  if (!Module.colonyDownloads) Module.colonyDownloads = new Map();
  const parts = Module.colonyDownloads;
  if (!parts.has(id)) parts.set(id, []);
  parts.get(id).push(HEAPU8.slice(bytes, bytes + size));
});

EM_JS(void, DropParts, (int id), {
  if (Module.colonyDownloads) Module.colonyDownloads.delete(id);
});

EM_JS(void, DownloadParts, (int id, const char* name), {
  const file = UTF8ToString(name);
  const held = Module.colonyDownloads;
  const parts = held && held.has(id) ? held.get(id) : [];
  if (held) held.delete(id);
  const types = {png: 'image/png', gif: 'image/gif', csv: 'text/csv'};
  const type = types[file.split('.').pop().toLowerCase()] || 'application/octet-stream';
  const blob = new Blob(parts, {type: type});
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = file;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(function() { URL.revokeObjectURL(link.href); }, 60000);
});
// clang-format on

int downloads_made = 0;

}  // namespace

Download::Download() : id_(++downloads_made) {}

Download::~Download() {
  Drop();
}

void Download::Add(std::string_view bytes) {
  if (!bytes.empty()) AddPart(id_, bytes.data(), static_cast<int>(bytes.size()));
}

std::string Download::Offer(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) {
    Drop();
    return "no file name to download it as";
  }
  DownloadParts(id_, name.c_str());
  return {};
}

void Download::Drop() {
  DropParts(id_);
}

}  // namespace platform
