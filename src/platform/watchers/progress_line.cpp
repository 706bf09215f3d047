#include "platform/watchers/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/runtime/clock.h"
#include "platform/runtime/digits.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/write_all.h"

namespace platform {
namespace {

constexpr double kFirstLineSeconds = 1.0;
constexpr double kSecondsBetweenLines = 0.25;

std::string Duration(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  if (whole < 60) return std::to_string(whole) + " s";
  const std::string secs = std::to_string(whole % 60);
  const std::string mins = std::to_string(whole / 60 % 60);
  if (whole < 3600) return mins + ":" + (secs.size() < 2 ? "0" : "") + secs;
  return std::to_string(whole / 3600) + ":" + (mins.size() < 2 ? "0" : "") + mins + ":" +
         (secs.size() < 2 ? "0" : "") + secs;
}

// Asks for the tick about a quarter of a second ahead at the speed measured
// so far, so that it costs the tick path nothing between lines.
// Its writes may fail unsaid: a progress line is not worth failing for.
class ProgressLine : public TickWatcher {
 public:
  explicit ProgressLine(std::uint64_t ticks) : ticks_(ticks) { current = this; }
  ~ProgressLine() override { current = nullptr; }

  static ProgressLine* current;

  std::uint64_t Sample(std::uint64_t tick, const Surface&) override {
    if (tick == 0) {
      start_ = Now();
      return 1;
    }
    const double seconds = static_cast<double>(Now() - start_) / kSecond;
    const double per_second = seconds > 0 ? static_cast<double>(tick) / seconds : 0;
    if (seconds >= kFirstLineSeconds) Show(tick, per_second);
    // Too early to know the speed: double the ticks until it can be measured.
    if (seconds < 0.01) return TickAfter(tick, tick);
    const double wait = seconds < kFirstLineSeconds
                            ? std::min(kFirstLineSeconds - seconds, kSecondsBetweenLines)
                            : kSecondsBetweenLines;
    return TickAfter(tick,
                     std::max<std::uint64_t>(1, static_cast<std::uint64_t>(per_second * wait)));
  }

  std::string Finish(std::uint64_t, const Surface&) override {
    Erase();
    return {};
  }

  void Erase() {
    if (shown_) WriteAll(STDERR_FILENO, "\r\033[K");
    shown_ = false;
  }

 private:
  void Show(std::uint64_t tick, double per_second) {
    std::string line = WithThousands(tick) + " of " + WithThousands(ticks_) + " ticks, " +
                       WithThousands(static_cast<std::uint64_t>(per_second)) + " ticks/s";
    if (per_second > 0 && tick < ticks_)
      line += ", " + Duration(static_cast<double>(ticks_ - tick) / per_second) + " left";
    // A line that wrapped would not be erased by the next: it is cut to
    // the terminal's width, short of its last column.
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 &&
        line.size() >= size.ws_col)
      line.resize(size.ws_col - 1u);
    WriteAll(STDERR_FILENO, "\r" + line + "\033[K");
    shown_ = true;
  }

  std::uint64_t ticks_;
  Nanos start_ = 0;
  bool shown_ = false;
};

ProgressLine* ProgressLine::current = nullptr;

// Console text (a break's "^C") starts on a clean line.
void EraseProgressLine() {
  if (ProgressLine::current) ProgressLine::current->Erase();
}

}  // namespace

std::unique_ptr<TickWatcher> OpenProgressLine(const Settings& settings) {
  if (settings.display != DisplayKind::kNone || !settings.ticks || !isatty(STDERR_FILENO))
    return nullptr;
  AtExit(EraseProgressLine, kBeforeText);
  return std::make_unique<ProgressLine>(*settings.ticks);
}

}  // namespace platform
