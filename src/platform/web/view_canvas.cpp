// The surface on a web page's canvas, in the web build (emscripten).
//
// Needs: a page with a <canvas id="field">, sized here to the surface (320 x
// 200 unless the field is another), its style stretching it 1.2 times in
// height, nearest neighbour (Module.fieldSized is told a new size), and a
// <div id="figures"> under it (index.html).
// Keys come from the document's keydown, the drawing goes to the canvas;
// nothing is loaded.
//
// Supports: the keys the window takes, as the PC keyboard reported them (a
// character, Ctrl+letter as 1 to 26, the arrows, Home, End, PgUp, PgDn, Ins,
// Del and F1 to F10 as scan codes); Ctrl+Pause is the break key. F11 is the
// browser's full screen. The page's buttons send their keys as key events too.
// The live figures of an interactive run are the tab's title and the line
// under the field. The page is told when the field opens
// (Module.fieldOpened), the pace the run keeps (Module.paceKept) and the keys
// to show over the field (Module.showKeys); its chart is fed from the run
// (chart.h). The page's slider asks for a rate through Module.askedRate,
// read at each look at the keys.
//
// Present puts the frame on the canvas; the tick path asks for one at most
// once a refresh. The browser shows it, and hands over keys, only when it has
// a turn: the program's stack is put aside (ASYNCIFY) in every sleep and,
// when nothing sleeps (flat out), at the looks at the keyboard, which come
// once a refresh (web/clock.cpp). When the view closes it draws the last
// surface, which stays on the page.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/settings.h"
#include "platform/runtime/signals.h"
#include "platform/surface/colors.h"
#include "platform/surface/palette.h"
#include "platform/views/keys_help.h"
#include "platform/views/view.h"
#include "platform/watchers/tick_watcher.h"
#include "platform/web/chart.h"

extern "C" int ColonyKeyDown(bool ctrl, bool meta);

namespace platform {
namespace {

// ImageData wants bytes red, green, blue, alpha: one little-endian word.
std::uint32_t Rgba(const Rgb& color) {
  return 0xFF000000u | std::uint32_t{color.blue} << 16 | std::uint32_t{color.green} << 8 |
         color.red;
}

// clang-format off
EM_JS(void, PutOnCanvas, (const std::uint32_t* pixels, int width, int height), {
  const canvas = document.getElementById('field');
  if (!canvas) return;
  if (canvas.width != width || canvas.height != height) {
    canvas.width = width;
    canvas.height = height;
    if (Module.fieldSized) Module.fieldSized(width, height);
  }
  const bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
  canvas.getContext('2d').putImageData(new ImageData(bytes, width, height), 0, 0);
});

EM_JS(void, PutFigures, (const char* text, int size), {
  const figures = UTF8ToString(text, size);
  document.title = 'colony \u00b7 ' + figures;
  const line = document.getElementById('figures');
  if (line) line.textContent = figures;
});

// The page learns that the field shows the run (help, version and a refused
// command line never open it), and whether its keys are controls.
EM_JS(void, FieldOpened, (bool interactive), {
  if (Module.fieldOpened) Module.fieldOpened(interactive);
});

// The pace the run keeps, for the page's slider and address.
EM_JS(void, PaceKept, (double ticks, double span_ns), {
  if (Module.paceKept) Module.paceKept(ticks, span_ns);
});

// The rate the page's slider asks for (Module.askedRate, ticks a second, 0
// flat out), taken once; -1 when none waits.
EM_JS(double, TakeRateAsked, (), {
  const rate = Module.askedRate;
  Module.askedRate = undefined;
  return typeof rate === 'number' && rate >= 0 && rate <= 0xFFFFFFFF ? Math.floor(rate) : -1;
});

// The keys over the field, or none.
EM_JS(void, KeysShown, (const char* text), {
  if (Module.showKeys) Module.showKeys(text ? UTF8ToString(text) : null);
});
// clang-format on

// A key that has no character, by its DOM name, as the PC reported it.
int PcKeyOf(const char* key) {
  for (const PcKeyRow& row : kPcKeys) {
    if (std::strcmp(key, row.name) == 0) return ExtendedKey(row.key);
  }
  return kUnknownKey;
}

// Keys named by the DOM that have a character of their own.
int NamedCharacter(const char* key) {
  if (std::strcmp(key, "Enter") == 0) return '\r';
  if (std::strcmp(key, "Escape") == 0) return kEscape;
  if (std::strcmp(key, "Backspace") == 0) return 8;
  if (std::strcmp(key, "Tab") == 0) return '\t';
  return -1;
}

bool IsModifierOnly(const char* key) {
  for (const char* name : {"Control", "Shift", "Alt", "AltGraph", "Meta", "OS", "CapsLock",
                           "NumLock", "ScrollLock", "Fn"}) {
    if (std::strcmp(key, name) == 0) return true;
  }
  return false;
}

// The key as the keyboard of the old PC would have reported it.
int KeyOf(const char* key, bool ctrl) {
  const auto first = static_cast<unsigned char>(key[0]);
  if (first != 0 && first < 128 && key[1] == '\0') {
    if (ctrl && ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')))
      return first & 0x1F;
    return first;
  }
  const int character = NamedCharacter(key);
  if (character >= 0) return character;
  return PcKeyOf(key);
}

// The document's keydown, handed over as html5.h hands it over, without its
// event machinery (bench/web.mjs weighs the page): the key's name into
// key_name, cut to 31 bytes as there, then its modifiers to ColonyKeyDown,
// which says whether the browser is to leave the key alone.
char key_name[32];
// clang-format off
EM_JS(void, ListenForKeys, (char* name, bool listen), {
  if (!Module.colonyKeyDown) Module.colonyKeyDown = function(event) {
    stringToUTF8(event.key || "", name, 32);
    if (_ColonyKeyDown(event.ctrlKey, event.metaKey)) event.preventDefault();
  };
  if (listen) document.addEventListener("keydown", Module.colonyKeyDown, true);
  else document.removeEventListener("keydown", Module.colonyKeyDown, true);
});
// clang-format on

class CanvasView;
CanvasView* open_view = nullptr;

class CanvasView : public EventView {
 public:
  CanvasView() {
    for (int i = 0; i < kColorCount; ++i) colors_[i] = Rgba(kPalette[i]);
    rgba_.assign(shared_surface.Area(), colors_[kGroundColor]);
    PutOnCanvas(rgba_.data(), shared_surface.width, shared_surface.height);
    open_view = this;
    FieldOpened(CurrentSettings().interactive);
    Watch(OpenChartFeed());
    ListenForKeys(key_name, true);
  }

  ~CanvasView() override {
    ListenForKeys(key_name, false);
    // The ticks since the last frame are shown too.
    if (shown_) Draw(*shown_);
    open_view = nullptr;
  }

  void Present(const Surface& surface) override {
    shown_ = &surface;
    Draw(surface);
  }

  void ShowFigures(const FiguresParts& parts) override {
    const std::string figures = Joined(parts);
    PutFigures(figures.data(), static_cast<int>(figures.size()));
  }

  void ShowPace(std::uint32_t ticks, Nanos span) override {
    PaceKept(ticks, static_cast<double>(span));
  }

  std::optional<std::uint32_t> TakeAskedRate() override {
    const double rate = TakeRateAsked();
    if (rate < 0) return std::nullopt;
    return static_cast<std::uint32_t>(rate);
  }

  void ShowKeys(bool shown) override {
    std::string text;
    for (std::string_view line : KeysBox()) text.append(line).append("\n");
    KeysShown(shown ? text.c_str() : nullptr);
  }

 private:
  // The keys come in by KeyDown, in the browser's turns (TakeTurn).
  void PumpEvents() override {}

  friend int ::ColonyKeyDown(bool ctrl, bool meta);

  void Draw(const Surface& surface) {
    const std::size_t area = surface.Area();
    for (std::size_t i = 0; i < area; ++i)
      rgba_[i] = colors_[static_cast<int>(surface.pixels[i]) & 3];
    PutOnCanvas(rgba_.data(), surface.width, surface.height);
  }

  std::uint32_t colors_[kColorCount] = {};
  std::vector<std::uint32_t> rgba_;  // the surface's size
  const Surface* shown_ = nullptr;
};

}  // namespace

std::unique_ptr<View> OpenCanvasView() {
  return std::make_unique<CanvasView>();
}

}  // namespace platform

// Whether the key in key_name was taken, so that the browser does not act on
// it too.
extern "C" EMSCRIPTEN_KEEPALIVE int ColonyKeyDown(bool ctrl, bool meta) {
  using namespace platform;
  const char* key = key_name;
  if (open_view == nullptr || meta || std::strcmp(key, "F11") == 0 || IsModifierOnly(key)) return 0;
  // Ctrl+Pause is "Cancel" on some.
  const bool pause = std::strcmp(key, "Pause") == 0 || std::strcmp(key, "Cancel") == 0;
  if (pause && ctrl) {
    RaiseBreak();
  } else {
    open_view->QueueKey(KeyOf(key, ctrl));
  }
  return 1;
}
