/*
 * Walks the text once from the front, taking an ASCII byte, a whole UTF-8 sequence or one
 * malformed byte at a time, and appends it to the result unchanged or as an escape. SequenceLength
 * checks a sequence before CodePoint decodes it, so the decoder makes no checks of its own.
 */
#include "platform/runtime/shown_text.h"

#include <cstddef>

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool IsContinuation(unsigned char byte) {
  return (byte & 0xc0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at text[at], or 0.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  // 0xc0 and 0xc1 are left out: they could only begin overlong forms of ASCII.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
  } else {
    return 0;
  }
  // Tested before the later bytes are read, so a sequence cut off by the end of the text counts as
  // malformed and text[at + i] stays in range.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) return 0;
  }
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (lead == 0xe0 && second < 0xa0) return 0;  // overlong
  if (lead == 0xed && second > 0x9f) return 0;  // a surrogate
  if (lead == 0xf0 && second < 0x90) return 0;  // overlong
  if (lead == 0xf4 && second > 0x8f) return 0;  // beyond U+10FFFF
  return length;
}

unsigned CodePoint(std::string_view sequence) {
  // Indexed by the sequence's length, 2 to 4. For e2 80 ae, 0xe2 & 0x0f gives 2, the next byte
  // makes it 0x80, and the last 0x202e.
  static constexpr unsigned kLeadBits[] = {0, 0, 0x1f, 0x0f, 0x07};
  unsigned code = static_cast<unsigned char>(sequence[0]) & kLeadBits[sequence.size()];
  for (std::size_t i = 1; i < sequence.size(); ++i)
    code = code << 6 | (static_cast<unsigned char>(sequence[i]) & 0x3f);
  return code;
}

// The marks and overrides that turn the text around it: echoed as they are,
// they would make the line read other than it is.
bool IsDirectionControl(unsigned code) {
  return code == 0x061c || code == 0x200e || code == 0x200f || (code >= 0x202a && code <= 0x202e) ||
         (code >= 0x2066 && code <= 0x2069);
}

void AppendByteEscape(std::string& shown, unsigned char byte) {
  shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
}

}  // namespace

namespace platform {

std::string ShownText(std::string_view text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (byte == '\n') {
        shown += "\\n";
      } else if (byte == '\r') {
        shown += "\\r";
      } else if (byte == '\t') {
        shown += "\\t";
      } else if (byte < 0x20 || byte == 0x7f) {
        AppendByteEscape(shown, byte);
      } else {
        shown += text[at];
      }
      ++at;
      continue;
    }
    const std::size_t length = SequenceLength(text, at);
    if (length == 0) {
      // A byte that is no UTF-8: an 8-bit terminal takes 0x80 to 0x9f as controls.
      if (byte <= 0x9f) {
        AppendByteEscape(shown, byte);
      } else {
        shown += text[at];
      }
      // Only one byte is passed over, so a well-formed sequence right after it is still
      // recognised.
      ++at;
      continue;
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (byte == 0xc2 && second <= 0x9f) {
      shown += {'\\', 'u', '0', '0', kHex[second >> 4], kHex[second & 15]};
    } else if (const unsigned code = CodePoint(text.substr(at, length)); IsDirectionControl(code)) {
      // Four digits are enough, as the highest direction control is U+2069.
      shown += {'\\',           'u', kHex[code >> 12], kHex[code >> 8 & 15], kHex[code >> 4 & 15],
                kHex[code & 15]};
    } else {
      shown.append(text.substr(at, length));
    }
    at += length;
  }
  return shown;
}

}  // namespace platform
