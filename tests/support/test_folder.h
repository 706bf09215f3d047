// The folder of this test's own, where it writes everything it writes.
#pragma once

#include <string>

namespace testing_support {

// Made fresh under the system's temporary folder on first use, and removed
// with all it holds when the test's process ends; it ends with '/'. CTest runs
// each test in a process of its own, so no two tests share one however many
// run at once, here or in another checkout.
const std::string& TestFolder();

// Leaves the folder in place at the end, for a person to look into.
void KeepTestFolder();

}  // namespace testing_support
