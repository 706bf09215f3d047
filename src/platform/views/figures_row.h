// The live figures of an interactive run as a view shows them: parts, shown in
// their order with " · " between, each saying how much it is needed, so that a
// row too narrow for them all drops the least needed whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FiguresPart {
  std::string text;
  int need = 0;  // the lower, the sooner a narrow row drops it
};
using FiguresParts = std::vector<FiguresPart>;

// The parts joined, as the title and the page show them.
std::string Joined(const FiguresParts& parts);

// The parts that fit a row of `columns` characters (one a UTF-8 character),
// in their order: the least needed go first (the later of two as needed),
// until the rest fits. A part too long alone ends after its last word that
// fits; no word is ever cut.
std::string Fitted(const FiguresParts& parts, int columns);

// The characters of UTF-8 text.
int Columns(std::string_view text);

}  // namespace platform
