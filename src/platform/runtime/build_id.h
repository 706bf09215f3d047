// What this program is: the project's version and the source commit it was
// built from ("unknown" when the build had no git history; "-dirty" after it
// when the tree had changes not committed). Written by the build.
#pragma once

namespace platform {

extern const char kVersion[];
extern const char kSourceCommit[];

}  // namespace platform
