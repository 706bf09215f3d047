// The keys as the PC keyboard the program was written for reported them, the
// one table every view maps its own key codes onto: a key with a character
// is that character; one without is kExtendedKey plus its scan code, which
// ReadKey returns after a 0.
#pragma once

namespace platform {

inline constexpr int kExtendedKey = 0x100;
inline constexpr int kEscape = 27;

// The keys without a character that the views report; F1 to F10 in order.
enum class PcKey {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
};

struct PcKeyRow {
  PcKey key;
  const char* name;  // as a web page's key events name it
  int scan_code;
};

inline constexpr PcKeyRow kPcKeys[] = {
    {PcKey::kUp, "ArrowUp", 72},     {PcKey::kDown, "ArrowDown", 80},
    {PcKey::kLeft, "ArrowLeft", 75}, {PcKey::kRight, "ArrowRight", 77},
    {PcKey::kHome, "Home", 71},      {PcKey::kEnd, "End", 79},
    {PcKey::kPageUp, "PageUp", 73},  {PcKey::kPageDown, "PageDown", 81},
    {PcKey::kInsert, "Insert", 82},  {PcKey::kDelete, "Delete", 83},
    {PcKey::kF1, "F1", 59},          {PcKey::kF2, "F2", 60},
    {PcKey::kF3, "F3", 61},          {PcKey::kF4, "F4", 62},
    {PcKey::kF5, "F5", 63},          {PcKey::kF6, "F6", 64},
    {PcKey::kF7, "F7", 65},          {PcKey::kF8, "F8", 66},
    {PcKey::kF9, "F9", 67},          {PcKey::kF10, "F10", 68},
};

// ExtendedKey finds a key's row by its place.
constexpr bool RowsInKeyOrder() {
  int place = 0;
  for (const PcKeyRow& row : kPcKeys) {
    if (static_cast<int>(row.key) != place++) return false;
  }
  return true;
}
static_assert(RowsInKeyOrder());

// The n-th function key, n from 1 to 10.
constexpr PcKey FunctionKey(int n) {
  return static_cast<PcKey>(static_cast<int>(PcKey::kF1) + n - 1);
}

// The key as a view reports it.
constexpr int ExtendedKey(PcKey key) {
  return kExtendedKey + kPcKeys[static_cast<int>(key)].scan_code;
}

// A key without a character that the table does not know: scan code 0.
inline constexpr int kUnknownKey = kExtendedKey;

}  // namespace platform
