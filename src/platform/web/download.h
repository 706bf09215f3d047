// A file handed to the user as a download, since a page has no file system
// to write it into: the bytes, under the last part of the path given. They
// are held by the page, outside the program's memory, part by part as they
// are written, so that a file need not fit into that memory whole.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class Download {
 public:
  Download();
  ~Download();  // drops what was not offered
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  // Copies bytes out to the page.
  void Add(std::string_view bytes);

  // Offers what was added under path's last part and lets it go. Returns an
  // empty string, or why there is nothing to offer (no file name).
  std::string Offer(const std::string& path);

  // Lets what was added go, offering nothing.
  void Drop();

 private:
  int id_;
};

}  // namespace platform
