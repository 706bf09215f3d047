// Text from the command line, made safe to echo in a one-line message: the
// platform's own, which its messages use too.
#pragma once

#include "platform/runtime/shown_text.h"

using platform::ShownText;
