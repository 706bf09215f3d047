// What both fuzz targets check: a command line, parsed as the program parses
// it, gives a run within the options' ranges, a text to show, or one line of
// error; the sanitizers catch the rest.
#pragma once

#include <string>
#include <vector>

// Parses the arguments after the program's name; aborts on an outcome no
// command line may give.
void CheckCommandLine(const std::vector<std::string>& arguments);
