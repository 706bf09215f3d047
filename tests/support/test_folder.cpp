#include "test_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testing_support {
namespace {

pid_t owner = 0;
std::string folder;
bool kept = false;

// Only the process that made it removes it: the children a test forks end
// through exit too.
void RemoveFolder() {
  if (getpid() == owner && !kept) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

}  // namespace

const std::string& TestFolder() {
  if (folder.empty()) {
    std::string name = (std::filesystem::temp_directory_path() / "colony-test-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("no temporary folder: " + name);
    folder = name + "/";
    owner = getpid();
    std::atexit(RemoveFolder);
  }
  return folder;
}

void KeepTestFolder() {
  kept = true;
}

}  // namespace testing_support
