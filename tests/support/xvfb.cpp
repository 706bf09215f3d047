/*
 * Runs an X server as a child process and acts on its windows from outside. The constructor tries
 * display numbers until TryToStart sees a server ready; display() then names it for the free
 * functions, which take the window id that FindWindow returns. Finding, capturing and typing run
 * command-line tools through CommandOutput, while RequestClose speaks Xlib itself. pid_ is
 * positive only while there is a child to end and reap, which Stop and the destructor rely on.
 */
#include "xvfb.h"

#include "process.h"
#include "wait_until.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testing_support {
namespace {

// The caller must make sure that four bytes follow offset. The cast keeps bytes from 0x80 up from
// being sign-extended into the higher ones.
std::uint32_t BigEndian32(const std::string& data, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(data[offset + i]);
  return value;
}

// The shift that brings a colour mask down to bit 0: 0xFF0000 gives 16. An empty mask gives 0
// instead of looping for ever.
int LowestBit(std::uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) mask >>= 1, ++shift;
  return shift;
}

}  // namespace

Xvfb::Xvfb() {
  // Each server is given a number of its own to try rather than picking one
  // (-displayfd servers started side by side can announce a number another
  // server then takes). The server's lock file decides who gets a number: a
  // server that finds it taken exits, and the next number is tried.
  const int first = 100 + static_cast<int>(getpid() % 800);
  // Process 12345 starts at 100 + 345 = 445 and tries up to 508, so tests running side by side
  // mostly begin at different numbers.
  for (int attempt = 0; attempt < 64; ++attempt) {
    if (TryToStart(first + attempt)) return;
  }
  throw std::runtime_error("Xvfb did not start");
}

bool Xvfb::TryToStart(int number) {
  // An X server whose SIGUSR1 is ignored sends SIGUSR1 to its parent once it
  // accepts connections: that, or the server's exit, is the event waited for.
  sigset_t wanted, previous;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGUSR1);
  sigaddset(&wanted, SIGCHLD);
  // Blocked before the fork, so that a signal sent before sigtimedwait is reached stays pending.
  // Unblocked, SIGUSR1 would by default end the test.
  sigprocmask(SIG_BLOCK, &wanted, &previous);
  const std::string name = ":" + std::to_string(number);
  pid_ = fork();
  if (pid_ == 0) {
    // An ignored signal stays ignored across exec, and so does the signal mask, which is why the
    // child puts the old one back.
    signal(SIGUSR1, SIG_IGN);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    // Reached only if exec failed. _exit skips the exit handlers and stdio buffers copied from the
    // parent, which then sees SIGCHLD.
    _exit(127);
  }
  bool ready = false;
  for (;;) {
    siginfo_t info;
    const timespec limit{60, 0};
    const int got = sigtimedwait(&wanted, &info, &limit);
    if (got == SIGUSR1 && info.si_pid == pid_) {
      ready = true;
      break;
    }
    // SIGCHLD may come from another child, so waitpid checks that it was this one. Once it is
    // reaped, pid_ is cleared so that nothing signals a number the system may reuse.
    if (got == SIGCHLD && waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    if (got < 0 && errno != EINTR) break;  // no word in a minute: a hung server
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (ready) {
    display_ = name;
    return true;
  }
  // Still running but never ready: SIGKILL, because a hung server may not act on SIGTERM.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  return false;
}

Xvfb::~Xvfb() {
  Stop();
}

void Xvfb::Stop() {
  // Makes a second call harmless; kill with -1 would signal every process it may.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

unsigned long FindWindow(const std::string& display, const std::string& title, int timeout_ms) {
  std::string found;
  WaitUntil(
      [&] {
        // The anchors make the pattern match the whole title rather than a part of it.
        found = CommandOutput("DISPLAY=" + display + " xdotool search --onlyvisible --name '^" +
                              title + "$' 2>/dev/null");
        return !found.empty();
      },
      timeout_ms, 50);
  // If several windows match, stoul stops at the first line's end and gives the first id.
  return found.empty() ? 0 : std::stoul(found);
}

Screenshot CaptureWindow(const std::string& display, unsigned long window) {
  const std::string data =
      CommandOutput("DISPLAY=" + display + " xwd -silent -id " + std::to_string(window));
  Screenshot shot;
  // The last header field read ends at byte 80; a failed capture gives an empty Screenshot.
  if (data.size() < 100) return shot;
  const std::uint32_t header_size = BigEndian32(data, 0);
  const int width = static_cast<int>(BigEndian32(data, 16));
  const int height = static_cast<int>(BigEndian32(data, 20));
  const std::uint32_t byte_order = BigEndian32(data, 28);
  const std::uint32_t bits_per_pixel = BigEndian32(data, 44);
  const std::uint32_t bytes_per_line = BigEndian32(data, 48);
  const std::uint32_t masks[3] = {BigEndian32(data, 56), BigEndian32(data, 60),
                                  BigEndian32(data, 64)};
  const std::uint32_t colors = BigEndian32(data, 76);
  // The pixels follow the header and a colour table of 12 bytes an entry: a header of 110 with 256
  // colours puts them at 3182.
  const std::size_t pixels = header_size + colors * 12;
  if (bits_per_pixel != 32 || data.size() < pixels + std::size_t{bytes_per_line} * height)
    return shot;
  shot.width = width;
  shot.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = pixels + std::size_t{bytes_per_line} * y + x * 4u;
      std::uint32_t value = 0;
      for (int i = 0; i < 4; ++i) {
        // Takes the most significant byte first, which is the last of the four when byte_order is
        // 0.
        const auto byte = static_cast<unsigned char>(data[at + (byte_order == 0 ? 3 - i : i)]);
        value = value << 8 | byte;
      }
      std::uint32_t rgb = 0;
      for (std::uint32_t mask : masks)
        rgb = rgb << 8 | (((value & mask) >> LowestBit(mask)) & 0xFF);
      shot.rgb.push_back(rgb);
    }
  }
  return shot;
}

void PressKey(const std::string& display, unsigned long window, const std::string& key) {
  const std::string id = std::to_string(window);
  // The key goes to whichever window has the focus, so --sync waits for the focus to arrive first.
  CommandOutput("DISPLAY=" + display + " xdotool windowfocus --sync " + id + " key " + key);
}

void RequestClose(const std::string& display, unsigned long window) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask the event goes to the client that created the window, which decides itself
  // whether to close.
  XSendEvent(x, window, False, NoEventMask, &event);
  XFlush(x);
  XCloseDisplay(x);
}

}  // namespace testing_support
