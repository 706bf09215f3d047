// The surface in a desktop window, through SDL2 (X11 or Wayland).
//
// Every frame passes through these buffers, at most once a refresh of the
// display mode (60 Hz when it does not say), in Present:
//   surface.pixels  320 x 200 colour indices (or the field's size), written by
//                   the colony
//   texture         the same size, ARGB8888, streaming: indices become
//                   palette 1 colours here, the only conversion
//   logical size    320 x 240: SDL stretches the texture 1.2 times in height
//                   (4:3, as on the monitor this mode was made for), scales it
//                   to the window by nearest neighbour and centres it with
//                   black bars
// Keys pressed in the window are the keyboard; the close button is a key too.
// The live figures of an interactive run are the window's title, and on a
// band along the bottom of the picture in full screen or after f (f again
// hides them). F11 and Alt+Enter switch full screen, Ctrl+Break is the break
// key. No vsync
// is asked for: a present must never wait for the screen. Where OpenGL can
// only be a software rasteriser (no GPU device, or llvmpipe under Xvfb, say),
// SDL's own software renderer scales and shows the frame at a fraction of the
// cost; without a GPU device GL is not even started. SDL_RENDER_DRIVER, when
// set, chooses instead. SDL itself
// is loaded only when the window opens (sdl_library.h).
#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/graph.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/shown_text.h"
#include "platform/runtime/signals.h"
#include "platform/runtime/write_all.h"
#include "platform/surface/colors.h"
#include "platform/surface/palette.h"
#include "platform/views/keys_help.h"
#include "platform/views/view.h"
#include "platform/views/window/keys_overlay.h"
#include "platform/views/window/sdl_library.h"
#include "platform/views/window/window_manager.h"
#include "platform/views/window/x_title.h"

namespace platform {
namespace {

// The window's own keys, shown with the others in the box.
constexpr std::string_view kWindowKeys[] = {
    "f           the figures over the field",  //
    "F11         full screen (or Alt+Enter)",
};

Uint32 Argb(const Rgb& color) {
  return 0xFF000000u | Uint32{color.red} << 16 | Uint32{color.green} << 8 | color.blue;
}

// The field's rows are shown 1.2 times as tall as its columns are wide: 320 x
// 240 for the described 320 x 200.
struct LogicalSize {
  int width, height;
};
LogicalSize LogicalSizeOf(const Surface& surface) {
  return {surface.width, (surface.height * 6 + 2) / 5};
}

// The largest whole multiple of the logical size that leaves a tenth of the
// screen free; a field too large for that is shrunk to fit the same room.
LogicalSize OpeningSize(const SdlLibrary& sdl, LogicalSize logical) {
  SDL_Rect usable{};
  if (sdl.GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 1280, 1067};
  const int room_wide = usable.w * 9 / 10, room_high = usable.h * 9 / 10;
  const int scale = std::min(room_wide / logical.width, room_high / logical.height);
  if (scale >= 1) return {logical.width * scale, logical.height * scale};
  const double shrink =
      std::min(double(room_wide) / logical.width, double(room_high) / logical.height);
  return {std::max(1, int(logical.width * shrink)), std::max(1, int(logical.height * shrink))};
}

// The desktops there are to show a window on, best first; nullptr for none.
const char* RealDisplayDrivers() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x11 = std::getenv("DISPLAY");
  if (wayland != nullptr && *wayland != '\0') return "wayland,x11";
  if (x11 != nullptr && *x11 != '\0') return "x11";
  return nullptr;
}

// The displays RealDisplayDrivers found, as the environment names them.
std::string DisplayNames() {
  std::string names;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    if (!names.empty()) names += ", ";
    names += std::string(variable) + "=" + value;
  }
  return names;
}

// True when the renderer draws with OpenGL that is only emulated on the CPU.
bool OnSoftwareOpenGl(const SdlLibrary& sdl, SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (sdl.GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(sdl.GL_GetProcAddress("glGetString"));
  const auto* name = get_string ? reinterpret_cast<const char*>(get_string(kGlRenderer)) : nullptr;
  if (name == nullptr) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (std::strstr(name, soft) != nullptr) return true;
  }
  return false;
}

// OpenGL drivers crash rather than fail when mappings are refused (llvmpipe
// segfaults under `ulimit -v`), so under such a limit only the software
// renderer, which needs no OpenGL, is tried.
bool AddressSpaceLimited() {
  rlimit limit{};
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// True when no OpenGL here can be a GPU's: no GPU device we may open, or Mesa
// told to draw in software. GL would then be llvmpipe, found only after it
// cost its start (bench/recorder.sh; docs/figures.md).
bool NoGraphicsHardware() {
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (software != nullptr && *software != '\0' && std::strcmp(software, "0") != 0) return true;
  if (access("/dev/nvidia0", R_OK | W_OK) == 0) return false;
  DIR* devices = opendir("/dev/dri");
  if (devices == nullptr) return true;
  bool found = false;
  while (const dirent* entry = readdir(devices)) {
    const std::string name = entry->d_name;
    if ((name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) &&
        access(("/dev/dri/" + name).c_str(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  closedir(devices);
  return !found;
}

// True when the user named SDL's render driver (SDL_RENDER_DRIVER): that one
// is made and kept.
bool RendererChosen() {
  const char* driver = std::getenv("SDL_RENDER_DRIVER");
  return driver != nullptr && *driver != '\0';
}

// Xlib's default handlers end the program with status 1 and nothing said. A
// request that fails is ignored here instead; a connection that is lost ends
// the program with status 1 and a line that says so, and, while the window
// is still opening, the failure line too. Xlib's types are spelled out so
// that its header, and its macros, stay out.
using XErrorHandler = int (*)(void* display, void* event);
using XIoErrorHandler = int (*)(void* display);

std::string display_name;
bool display_lost = false;

int IgnoreXError(void*, void*) {
  return 0;
}

// Called with the connection locked: nothing here may call Xlib again.
int OnLostDisplay(void*) {
  if (display_lost) _exit(kNoGraphics);  // lost again while ending
  display_lost = true;
  WriteAll(STDERR_FILENO,
           "colony: the connection to the display (" + display_name + ") was lost\n");
  if (!shared_surface.open) GraphicsNotInitialized();
  Halt(kNoGraphics);
}

void HandleXErrors() {
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (xlib == nullptr) return;
  using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
  using SetIoErrorHandler = XIoErrorHandler (*)(XIoErrorHandler);
  const auto set_error = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
  const auto set_io_error = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
  if (set_error != nullptr) set_error(IgnoreXError);
  if (set_io_error != nullptr) set_io_error(OnLostDisplay);
}

bool IsModifierOnly(SDL_Keycode key) {
  switch (key) {
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
    case SDLK_MODE:
      return true;
    default:
      return false;
  }
}

// An SDL key that has no character, as the PC reported it (pc_keys.h).
int PcKeyOf(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_UP:
      return ExtendedKey(PcKey::kUp);
    case SDL_SCANCODE_DOWN:
      return ExtendedKey(PcKey::kDown);
    case SDL_SCANCODE_LEFT:
      return ExtendedKey(PcKey::kLeft);
    case SDL_SCANCODE_RIGHT:
      return ExtendedKey(PcKey::kRight);
    case SDL_SCANCODE_HOME:
      return ExtendedKey(PcKey::kHome);
    case SDL_SCANCODE_END:
      return ExtendedKey(PcKey::kEnd);
    case SDL_SCANCODE_PAGEUP:
      return ExtendedKey(PcKey::kPageUp);
    case SDL_SCANCODE_PAGEDOWN:
      return ExtendedKey(PcKey::kPageDown);
    case SDL_SCANCODE_INSERT:
      return ExtendedKey(PcKey::kInsert);
    case SDL_SCANCODE_DELETE:
      return ExtendedKey(PcKey::kDelete);
    default:
      if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10)
        return ExtendedKey(FunctionKey(code - SDL_SCANCODE_F1 + 1));
      return kUnknownKey;
  }
}

// The key as the keyboard of the old PC would have reported it.
int KeyOf(const SDL_Keysym& key) {
  const SDL_Keycode sym = key.sym;
  if (sym <= 0 || sym >= 128) return PcKeyOf(key.scancode);
  if (key.mod & KMOD_CTRL && sym >= 'a' && sym <= 'z') return sym - 'a' + 1;
  if (key.mod & (KMOD_SHIFT | KMOD_CAPS) && sym >= 'a' && sym <= 'z') return sym - 'a' + 'A';
  return sym;
}

class WindowView : public EventView {
 public:
  explicit WindowView(const SdlLibrary& sdl) : sdl_(sdl) {}

  ~WindowView() override {
    if (display_lost) return;  // SDL would only call into the dead connection
    if (texture_) sdl_.DestroyTexture(texture_);
    if (renderer_) sdl_.DestroyRenderer(renderer_);
    if (window_) sdl_.DestroyWindow(window_);
    if (video_) sdl_.QuitSubSystem(SDL_INIT_VIDEO);
  }

  // drivers: the desktops to try, as RealDisplayDrivers gives them. On
  // failure, refusal says why.
  bool Open(const char* drivers, std::string& refusal) {
    // The program's own handlers keep SIGINT as the break key.
    sdl_.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl_.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    sdl_.SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // The software renderer shows its frames through shared memory, not GL.
    sdl_.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    sdl_.SetHint(SDL_HINT_VIDEODRIVER, drivers);
    if (std::strstr(drivers, "x11") != nullptr) HandleXErrors();
    video_ = sdl_.InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!video_) {
      refusal = "no display reachable (" + display_name + ")";
      return false;
    }
    const LogicalSize logical = LogicalSizeOf(shared_surface);
    const LogicalSize opening = OpeningSize(sdl_, logical);
    window_ =
        sdl_.CreateWindow(Title("").c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                          opening.width, opening.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    refusal = "the window could not be made";
    if (!window_) return false;
    const bool chosen = RendererChosen();
    renderer_ = !chosen && (AddressSpaceLimited() || NoGraphicsHardware())
                    ? nullptr
                    : sdl_.CreateRenderer(window_, -1, 0);
    if (renderer_ && !chosen && OnSoftwareOpenGl(sdl_, renderer_)) {
      sdl_.DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
    if (!renderer_) renderer_ = sdl_.CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    refusal = "no renderer could be made, not even SDL's software one";
    if (!renderer_) return false;
    sdl_.RenderSetLogicalSize(renderer_, logical.width, logical.height);
    width_ = shared_surface.width;
    height_ = shared_surface.height;
    texture_ = sdl_.CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  width_, height_);
    refusal = "no texture could be made for the frames";
    if (!texture_) return false;
    for (int i = 0; i < kColorCount; ++i) colors_[i] = Argb(kPalette[i]);
    // Shown only now: choosing a renderer may have made SDL recreate the window.
    SetLatin1WindowName(window_, Title(""));
    sdl_.ShowWindow(window_);
    Upload(nullptr);
    Show();
    return true;
  }

  void Present(const Surface& surface) override {
    shown_ = &surface;
    Upload(&surface);
    Show();
  }

  Nanos FrameNanoseconds() const override {
    SDL_DisplayMode mode{};
    if (sdl_.GetWindowDisplayMode(window_, &mode) != 0 || mode.refresh_rate <= 0)
      return View::FrameNanoseconds();
    return kSecond / mode.refresh_rate;
  }

  void ShowFigures(const FiguresParts& figures) override {
    SetTitle(Title(Joined(figures)));
    figures_ = figures;
    if (figures_drawn_) {
      Upload(shown_);
      Show();
    }
  }

  void ShowKeys(bool shown) override {
    keys_shown_ = shown;
    Upload(shown_);
    Show();
  }

  void PumpEvents() override {
    SDL_Event event;
    while (sdl_.PollEvent(&event)) Handle(event);
  }

 private:
  // The title says how the run ends, and in an interactive run shows the
  // figures and how to see the keys.
  static std::string Title(std::string_view figures) {
    if (!CurrentSettings().interactive) return "colony \u00b7 any key ends";
    std::string title = "colony \u00b7 ";
    if (!figures.empty()) title += std::string(figures) + " \u00b7 ";
    return title + "q ends, ? or h shows the keys";
  }

  void SetTitle(const std::string& title) {
    sdl_.SetWindowTitle(window_, title.c_str());
    SetLatin1WindowName(window_, title);
  }

  // Shows the figures over the field, or hides them.
  void DrawFigures(bool drawn) {
    if (drawn == figures_drawn_) return;
    figures_drawn_ = drawn;
    Upload(shown_);
    Show();
  }

  // nullptr: the field before anything is drawn on it, all ground.
  void Upload(const Surface* surface) {
    void* pixels = nullptr;
    int pitch = 0;
    if (sdl_.LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < height_; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(pixels) +
                                            static_cast<std::size_t>(y) * pitch);
      if (surface == nullptr) {
        std::fill(row, row + width_, colors_[kGroundColor]);
        continue;
      }
      const ColorIndex* source = surface->Row(y);
      for (int x = 0; x < width_; ++x) row[x] = colors_[static_cast<int>(source[x]) & 3];
    }
    const OverlayColors overlay{colors_[kGroundColor], colors_[kLoadColor],
                                colors_[kLoadedCarrierColor]};
    if (figures_drawn_ && !figures_.empty()) {
      DrawFiguresBand(static_cast<Uint32*>(pixels), pitch / 4, width_, height_, overlay,
                      Fitted(figures_, BandColumns(width_)));
    }
    if (keys_shown_) {
      DrawKeysOverlay(static_cast<Uint32*>(pixels), pitch / 4, width_, height_, overlay,
                      KeysBox(kWindowKeys));
    }
    sdl_.UnlockTexture(texture_);
  }

  void Show() {
    sdl_.SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl_.RenderClear(renderer_);
    sdl_.RenderCopy(renderer_, texture_, nullptr, nullptr);
    sdl_.RenderPresent(renderer_);
  }

  // With no window manager to take the window to full screen, SDL would draw
  // as if it were there, a corner of the picture zoomed in the window as it
  // was. Then the window itself covers its display, borderless, and goes back
  // where it was.
  void ToggleOwnFullScreen() {
    DrawFigures(!own_full_screen_);
    if (!own_full_screen_) {
      sdl_.GetWindowPosition(window_, &windowed_x_, &windowed_y_);
      sdl_.GetWindowSize(window_, &windowed_width_, &windowed_height_);
      SDL_Rect bounds{};
      if (sdl_.GetDisplayBounds(std::max(0, sdl_.GetWindowDisplayIndex(window_)), &bounds) != 0)
        return;
      own_full_screen_ = true;
      sdl_.SetWindowBordered(window_, SDL_FALSE);
      sdl_.SetWindowPosition(window_, bounds.x, bounds.y);
      sdl_.SetWindowSize(window_, bounds.w, bounds.h);
    } else {
      own_full_screen_ = false;
      sdl_.SetWindowBordered(window_, SDL_TRUE);
      sdl_.SetWindowSize(window_, windowed_width_, windowed_height_);
      sdl_.SetWindowPosition(window_, windowed_x_, windowed_y_);
    }
    Show();
  }

  void ToggleFullScreen() {
    const bool in_sdl_full_screen = sdl_.GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    const char* driver = sdl_.GetCurrentVideoDriver();
    if (own_full_screen_ || (!in_sdl_full_screen && driver != nullptr &&
                             std::strcmp(driver, "x11") == 0 && !WindowManagerDoesFullScreen())) {
      return ToggleOwnFullScreen();
    }
    DrawFigures(!in_sdl_full_screen);
    if (!in_sdl_full_screen) {
      sdl_.GetWindowSize(window_, &windowed_width_, &windowed_height_);
      sdl_.SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
      return;
    }
    sdl_.SetWindowFullscreen(window_, 0);
    // With no window manager the window never changed size, yet SDL takes it
    // to be the screen's and draws the picture larger, offset and cropped.
    // Giving the size again puts SDL back in step with the window.
    sdl_.SetWindowSize(window_, windowed_width_, windowed_height_);
    Show();
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        QueueKey(kEscape);  // the close button ends the ticks like a key
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Show();
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        if (key.sym == SDLK_F11 || (key.sym == SDLK_RETURN && (key.mod & KMOD_ALT))) {
          ToggleFullScreen();
        } else if (key.sym == SDLK_f && !(key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) &&
                   CurrentSettings().interactive) {
          DrawFigures(!figures_drawn_);
        } else if ((key.sym == SDLK_PAUSE || key.scancode == SDL_SCANCODE_PAUSE) &&
                   (key.mod & KMOD_CTRL)) {
          RaiseBreak();
        } else if (!IsModifierOnly(key.sym)) {
          QueueKey(KeyOf(key));
        }
        break;
      }
      default:
        break;
    }
  }

  const SdlLibrary& sdl_;
  bool video_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  Uint32 colors_[kColorCount] = {};
  int width_ = kSurfaceWidth, height_ = kSurfaceHeight;  // the texture's, the surface's
  const Surface* shown_ = nullptr;                       // the surface the last frame showed
  int windowed_width_ = 0, windowed_height_ = 0;         // before full screen
  int windowed_x_ = 0, windowed_y_ = 0;
  bool own_full_screen_ = false;  // full screen without a window manager
  bool keys_shown_ = false;
  FiguresParts figures_;        // the last shown, in the title and perhaps over the field
  bool figures_drawn_ = false;  // over the field: in full screen, or after f
};

}  // namespace

std::unique_ptr<View> OpenWindowView(std::string& refusal) {
  // Only a real desktop will do: never SDL's offscreen or dummy drivers. Asked
  // first, so that a run without one does not load SDL at all.
  const char* drivers = RealDisplayDrivers();
  if (drivers == nullptr) {
    refusal = "no display reachable (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
  }
  display_name = ShownText(DisplayNames());
  const SdlLibrary* sdl = LoadSdlLibrary();
  if (sdl == nullptr) {
    refusal = "the window library (libSDL2-2.0.so.0) is missing or incomplete";
    return nullptr;
  }
  auto view = std::make_unique<WindowView>(*sdl);
  if (!view->Open(drivers, refusal)) return nullptr;
  return view;
}

}  // namespace platform
