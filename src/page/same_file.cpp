// In a page the outputs are downloads under the names given, and there is
// no file system to ask: two names are one file when they are one name.
#include "main/same_file.h"

bool NameTheSameFile(const std::string& first, const std::string& second) {
  return first == second;
}
