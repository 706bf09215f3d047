// The keys of an interactive run, and what the field's colours are, as the
// window, the terminal and the page show them over the field when ? or h is
// pressed. Plain ASCII, so that every view and every locale can draw them.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::array<std::string_view, 7> kKeysHelp = {
    "space       pause / resume",    //
    ". or Right  one tick, paused",  //
    "+ or Up     faster",            //
    "- or Down   slower",            //
    "s           snapshot",          //
    "q or Esc    end",               //
    "? or h      these keys",
};

inline constexpr std::array<std::string_view, 3> kColoursHelp = {
    "cyan        a load",     //
    "magenta     a carrier",  //
    "white       a carrier with a load",
};

// The box's lines: the keys, those of the view's own (own_keys), the colours,
// and how the box goes.
inline std::vector<std::string_view> KeysBox(std::span<const std::string_view> own_keys = {}) {
  std::vector<std::string_view> lines(kKeysHelp.begin(), kKeysHelp.end());
  lines.insert(lines.end(), own_keys.begin(), own_keys.end());
  lines.push_back("");
  lines.insert(lines.end(), kColoursHelp.begin(), kColoursHelp.end());
  lines.push_back("the next key hides them");
  return lines;
}

}  // namespace platform
