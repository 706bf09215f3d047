// Whether two output names on the command line would write one file.
#pragma once

#include <string>

// True when both names reach the same file: through hard or symbolic links,
// "." and "..", and also when the file does not exist yet (a link to a
// missing file names that file). A device, a pipe or a terminal is never the
// same file: two plain writes to it both go through.
bool NameTheSameFile(const std::string& first, const std::string& second);
