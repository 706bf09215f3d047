// Expected results kept in tests/golden: the one record-or-compare routine.
// With COLONY_RECORD_GOLDEN=1 in the environment the result is written as the
// expected one and the test passes; otherwise a result that differs fails,
// is kept in the test's folder (with a diff picture, for a picture), and the
// failure says where and how to record it again.
#pragma once

#include <string>

namespace testing_support {

// Text or bytes, compared exactly.
void ExpectMatchesGolden(const std::string& golden_path, const std::string& actual);

// An indexed PNG, compared by its palette and pixels.
void ExpectPictureMatchesGolden(const std::string& golden_path, const std::string& actual_png);

}  // namespace testing_support
