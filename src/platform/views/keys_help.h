// The keys of an interactive run, as the window and the terminal show them
// over the field when ? or h is pressed. Plain ASCII, so that every view and
// every locale can draw them.
#pragma once

#include <array>
#include <string_view>

namespace platform {

inline constexpr std::array<std::string_view, 8> kKeysHelp = {
    "space       pause / resume",    //
    ". or Right  one tick, paused",  //
    "+ or Up     faster",            //
    "- or Down   slower",            //
    "s           snapshot",          //
    "q or Esc    end",               //
    "? or h      these keys",        //
    "the next key hides them",
};

}  // namespace platform
