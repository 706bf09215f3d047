// Text from the command line or a file name, made safe to echo in a
// one-line message.
#pragma once

#include <string>
#include <string_view>

// Control characters become escapes (\n, \t, \x1b; \u009b for a C1 control
// written in UTF-8, \x9b for such a byte on its own; \u202e for a mark or
// override of the writing direction), so that the message stays one line,
// reads as it is, and sends the terminal nothing it would act on. Everything
// else, other UTF-8 text included, is kept as it is.
namespace platform {

std::string ShownText(std::string_view text);

}  // namespace platform
