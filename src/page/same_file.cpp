// In a page the outputs are downloads named after the last part of the
// names given (web/download.cpp), and there is no file system to ask: two
// names are one file when they download under one name.
#include "main/same_file.h"

namespace {

std::string DownloadedAs(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool NameTheSameFile(const std::string& first, const std::string& second) {
  return DownloadedAs(first) == DownloadedAs(second);
}
