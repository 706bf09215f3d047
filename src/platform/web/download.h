// A file handed to the user as a download, since a page has no file system
// to write it into: the bytes, under the last part of the path given.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Returns an empty string, or why there is nothing to offer (no file name).
std::string OfferDownload(const std::string& path, std::string_view bytes);

}  // namespace platform
