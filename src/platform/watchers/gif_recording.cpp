#include "platform/watchers/gif_recording.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/files/atomic_file.h"
#include "platform/files/snapshot.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/shown_text.h"
#include "platform/watchers/gif_writer.h"
#include "platform/watchers/image_queue.h"

namespace platform {
namespace {

// The four colours, then the index that leaves a pixel as the frame before
// showed it; a colour table has a power of two entries, so 8. Borrowing one
// of the four colours as transparent instead fails in most frames, where all
// four are among the changed pixels, and the file grows by half
// (bench/run.sh's recording; docs/figures.md).
constexpr int kTransparent = 4;
constexpr int kNoTransparent = -1;
constexpr int kColourTableSize = 8;

struct Rectangle {
  int left = 0, top = 0, width = 0, height = 0;
};

bool RowsDiffer(const ColorIndex* before, const Surface& after, int y) {
  return std::memcmp(before + static_cast<std::size_t>(y) * after.width, after.Row(y),
                     after.width) != 0;
}

// The smallest rectangle that holds every pixel that differs; width 0 when
// none does.
Rectangle ChangedRectangle(const ColorIndex* before, const Surface& after) {
  const int surface_width = after.width, surface_height = after.height;
  int top = 0;
  while (top < surface_height && !RowsDiffer(before, after, top)) ++top;
  if (top == surface_height) return {};
  int bottom = surface_height - 1;
  while (!RowsDiffer(before, after, bottom)) --bottom;
  int left = surface_width, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const ColorIndex* old_row = before + static_cast<std::size_t>(y) * surface_width;
    const ColorIndex* new_row = after.Row(y);
    for (int x = 0; x < left; ++x) {
      if (old_row[x] != new_row[x]) {
        left = x;
        break;
      }
    }
    for (int x = surface_width - 1; x > right; --x) {
      if (old_row[x] != new_row[x]) {
        right = x;
        break;
      }
    }
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

// The frame size for a scale: 1 is the surface as it is, 320 x 200 by
// default; from 2 up, N times as wide and 1.2 N times as tall (N x 320 by
// N x 240), each row shown 1.2 times as the window shows it.
struct FrameGeometry {
  int scale = 1, source_height = kSurfaceHeight;
  int width = kSurfaceWidth, height = kSurfaceHeight;

  FrameGeometry(int n, int field_width, int field_height)
      : scale(n),
        source_height(field_height),
        width(field_width * n),
        height(n == 1 ? field_height : FrameHeight(n, field_height)) {}

  // The surface row frame row y shows, nearest neighbour.
  int SourceRow(int y) const { return static_cast<int>(std::int64_t{y} * source_height / height); }
  // The first frame row that shows surface row (or beyond) y.
  int FirstRowShowing(int y) const {
    return static_cast<int>((std::int64_t{y} * height + source_height - 1) / source_height);
  }
};

// The shortest frame delay players honour, in hundredths, and the longest
// the field's 16 bits hold.
constexpr int kShortestDelay = 2;
constexpr int kLongestDelay = 65535;

// How a recording without a frame count keeps the run's time: in hundredths
// of a second since tick 0.
struct RunTime {
  double tick_seconds = 0;  // 0: flat out, by the clock
  Nanos (*clock)() = nullptr;
  Nanos start = 0;

  std::int64_t Hundredths(std::uint64_t tick) const {
    if (tick_seconds > 0) return std::llround(static_cast<double>(tick) * tick_seconds * 100.0);
    return (clock() - start) / (kSecond / 100);
  }
};

class GifRecording final : public TickWatcher {
 public:
  GifRecording(const std::string& path, std::uint64_t every, double tick_seconds, int scale)
      : path_(path),
        previous_(std::size_t{CurrentSettings().field_width} * CurrentSettings().field_height),
        pending_(FieldCopy()),
        file_(path),
        every_(every),
        delay_(GifFrameDelay(every, tick_seconds)),
        frame_(scale, CurrentSettings().field_width, CurrentSettings().field_height) {
    if (file_.ok()) Begin();
  }

  // Frames by the run's time instead of every so many ticks.
  GifRecording(const std::string& path, RunTime time, int scale)
      : GifRecording(path, PacedFrameTicks(time.tick_seconds), time.tick_seconds, scale) {
    time_ = time;
    by_time_ = true;
  }

  ~GifRecording() override { CloseGif(); }

  std::uint64_t Sample(std::uint64_t tick, const Surface& surface) override {
    if (by_time_) return SampleByTime(tick, surface);
    Hold(tick, surface);
    if (!Writing()) return kNoTick;
    return TickAfter(tick, every_);
  }

  bool Failed() const override { return !file_.ok() || !gif_error_.empty(); }

  std::string Finish(std::uint64_t tick, const Surface& surface) override {
    if (by_time_ && has_pending_ && tick != pending_tick_) delay_ = HeldFor(tick);
    if (!has_pending_ || tick != pending_tick_) Hold(tick, surface);
    // The heaps stay in view a while before the loop starts again.
    if (has_pending_) WritePending(std::max(delay_, kLastFrameDelay));
    CloseGif();
    std::string reason;
    if (file_.ok() && gif_error_.empty()) {
      reason = file_.Commit();
    } else {
      reason = file_.ok() ? gif_error_ : file_.error();
      file_.Abandon();
    }
    if (reason.empty()) return {};
    return "colony: cannot write recording " + ShownText(path_) + ": " + reason;
  }

 private:
  // Two seconds, in hundredths.
  static constexpr int kLastFrameDelay = 200;

  // A frame once 2 hundredths of the run's time have passed since the last,
  // which is then held for the time between them. Flat out, the clock is read
  // about every millisecond's worth of ticks at the speed last seen, a step
  // at most twice the one before.
  // How long the frame held is shown when the next is that of tick.
  int HeldFor(std::uint64_t tick) const {
    const std::int64_t held = time_.Hundredths(tick) - pending_hundredths_;
    return static_cast<int>(std::clamp<std::int64_t>(held, kShortestDelay, kLongestDelay));
  }

  std::uint64_t SampleByTime(std::uint64_t tick, const Surface& surface) {
    if (tick == 0 && !has_pending_ && time_.clock) time_.start = time_.clock();
    const std::int64_t now = time_.Hundredths(tick);
    if (!has_pending_ || now - pending_hundredths_ >= kShortestDelay) {
      delay_ = HeldFor(tick);
      Hold(tick, surface);
      pending_hundredths_ = now;
    }
    if (!Writing()) return kNoTick;
    if (time_.tick_seconds > 0) return TickAfter(tick, every_);
    const Nanos at = time_.clock();
    if (at > looked_at_ && tick > looked_tick_) {
      const double wanted = static_cast<double>(tick - looked_tick_) *
                            static_cast<double>(kMillisecond) /
                            static_cast<double>(at - looked_at_);
      step_ = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(wanted), 1, step_ * 2);
    }
    looked_at_ = at;
    looked_tick_ = tick;
    return TickAfter(tick, step_);
  }

  bool Writing() const { return gif_ != nullptr && file_.ok() && gif_error_.empty(); }

  void Fail() {
    if (gif_error_.empty()) gif_error_ = gif_->error();
  }

  // The screen, its colours, and the loop.
  void Begin() {
    gif_ = std::make_unique<GifWriter>(file_);
    images_ = std::make_unique<ImageQueue>(GifCodeSize(kColourTableSize));
    Rgb colours[kColourTableSize] = {};
    std::copy(kPalette, kPalette + kColorCount, colours);
    if (!gif_->Begin(frame_.width, frame_.height, colours, kColourTableSize)) Fail();
  }

  // A frame is written once the next one comes (or the run closes), so that
  // the last can be given a longer delay.
  void Hold(std::uint64_t tick, const Surface& surface) {
    if (!Writing()) return;
    if (has_pending_) WritePending(delay_);
    std::copy(surface.pixels, surface.pixels + surface.Area(), pending_.pixels);
    has_pending_ = true;
    pending_tick_ = tick;
  }

  // The first frame is the whole field; each later one the rectangle that
  // changed, or one transparent pixel when nothing did, to keep the time.
  void WritePending(int delay) {
    has_pending_ = false;
    if (!Writing()) return;
    const Surface& pending = pending_;
    Rectangle area{0, 0, pending.width, pending.height};
    if (has_frame_) area = ChangedRectangle(previous_.data(), pending);
    GifImage image;
    image.delay = delay;
    image.transparent = has_frame_ ? kTransparent : kNoTransparent;
    if (area.width == 0) {
      image.width = image.height = 1;
      image.pixels = {{kTransparent}, 1, 1, {0}};
    } else {
      // The rectangle in frame pixels.
      image.left = area.left * frame_.scale;
      image.width = area.width * frame_.scale;
      image.top = frame_.FirstRowShowing(area.top);
      image.height = frame_.FirstRowShowing(area.top + area.height) - image.top;
      image.pixels = ChangedPixels(area, image.top, image.height);
    }
    images_->Add(std::move(image));
    WriteMade(images_->limit());
    std::copy(pending.pixels, pending.pixels + pending.Area(), previous_.begin());
    has_frame_ = true;
  }

  // The rectangle's pixels, the unchanged ones transparent, to be scaled to
  // the frame rows from top.
  ScaledPixels ChangedPixels(const Rectangle& area, int top, int height) const {
    ScaledPixels changed;
    changed.width = area.width;
    changed.scale = frame_.scale;
    changed.pixels.reserve(static_cast<std::size_t>(area.width) * area.height);
    for (int y = area.top; y < area.top + area.height; ++y) {
      const ColorIndex* old_row = previous_.data() + static_cast<std::size_t>(y) * pending_.width;
      const ColorIndex* new_row = pending_.Row(y);
      for (int x = area.left; x < area.left + area.width; ++x) {
        changed.pixels.push_back(has_frame_ && old_row[x] == new_row[x]
                                     ? static_cast<unsigned char>(kTransparent)
                                     : static_cast<unsigned char>(new_row[x]));
      }
    }
    for (int y = top; y < top + height; ++y) changed.rows.push_back(frame_.SourceRow(y) - area.top);
    return changed;
  }

  // Writes the images whose data is made, waiting for the oldest while more
  // than waiting are left.
  void WriteMade(std::size_t waiting) {
    GifImage image;
    while (images_->Take(image, images_->size() > waiting)) {
      if (Writing() && !gif_->PutImage(image)) Fail();
    }
  }

  void CloseGif() {
    if (gif_ == nullptr) return;
    WriteMade(0);
    if (!gif_->Close()) Fail();
    gif_ = nullptr;
  }

  // The field's copy for the frame held. Short of memory for it (or for
  // previous_) the run ends as it does for any other, before the file opens.
  static Surface FieldCopy() {
    Surface copy(CurrentSettings().field_width, CurrentSettings().field_height);
    if (copy.pixels == nullptr) NoMemoryLeft();
    return copy;
  }

  std::string path_;
  std::vector<ColorIndex> previous_;  // the field as the last frame written left it
  Surface pending_;                   // the field of the frame not yet written
  AtomicFile file_;
  std::uint64_t every_;
  int delay_;
  FrameGeometry frame_;
  std::unique_ptr<GifWriter> gif_;
  std::unique_ptr<ImageQueue> images_;
  std::string gif_error_;  // what the GIF could not do
  bool has_frame_ = false;
  bool has_pending_ = false;
  std::uint64_t pending_tick_ = 0;
  // Frames by the run's time.
  bool by_time_ = false;
  RunTime time_;
  std::int64_t pending_hundredths_ = 0;  // the run's time at the frame held
  Nanos looked_at_ = 0;                  // flat out: the clock's last read
  std::uint64_t looked_tick_ = 0;        // and the tick then
  std::uint64_t step_ = 1;               // the ticks until the next read
};

}  // namespace

std::uint64_t PacedFrameTicks(double tick_seconds) {
  if (!(tick_seconds > 0)) return 1;
  // A hair under 2 hundredths is 2: 1/50 s a tick is every tick.
  const double ticks = std::ceil(kShortestDelay / 100.0 / tick_seconds - 1e-9);
  if (!(ticks < static_cast<double>(kNoTick))) return kNoTick;
  return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(ticks));
}

int FrameHeight(int scale, int field_height) {
  return static_cast<int>((std::int64_t{field_height} * 6 * scale + 2) / 5);
}

int GifFrameDelay(std::uint64_t every, double tick_seconds) {
  constexpr int kShortest = kShortestDelay;
  constexpr int kLongest = kLongestDelay;
  const double hundredths = static_cast<double>(every) * tick_seconds * 100.0;
  if (!(hundredths < kLongest)) return kLongest;
  return std::max(kShortest, static_cast<int>(std::lround(hundredths)));
}

std::unique_ptr<TickWatcher> OpenGifRecording(const std::string& path, std::uint64_t every,
                                              double tick_seconds, int scale) {
  return std::make_unique<GifRecording>(path, every, tick_seconds, scale);
}

std::unique_ptr<TickWatcher> OpenPacedGifRecording(const std::string& path, double tick_seconds,
                                                   int scale, Nanos (*clock)()) {
  return std::make_unique<GifRecording>(path, RunTime{tick_seconds, clock, 0}, scale);
}

}  // namespace platform
