// The run as an animated GIF that loops forever: the field as the ticks begin,
// then after every `every` ticks, and once more as it closes unless that tick
// was already a frame. Frames are written one behind; each stores only the
// rectangle that changed since the one before, its unchanged pixels
// transparent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/clock.h"
#include "platform/watchers/tick_watcher.h"

namespace platform {

// The frame delay is `every` ticks of `tick_seconds`, in hundredths of a
// second, at least 2 (the shortest delay players honour); the last frame is
// held at least 2 s before the loop starts again. Frames are the surface's
// size (320 x 200) at scale 1, and from 2 up scale times its width by
// FrameHeight: 1.2 times as tall, as the window shows the field (so
// scale x 320 by scale x 240, 4:3, on the default field). A file that
// cannot be written is reported by Finish, as "colony: cannot write
// recording PATH: REASON", and leaves nothing under its name.
std::unique_ptr<TickWatcher> OpenGifRecording(const std::string& path, std::uint64_t every,
                                              double tick_seconds, int scale);

// A recording at the pace a person watches: frames at least 2 hundredths of
// the run's own time apart, each held as long as the run took to the next.
// At a pace (tick_seconds > 0) the run's time is the ticks' and the frames
// fall on fixed ticks, every tick at 20 ms a tick or slower; flat out it is
// the clock's, read every so many ticks.
std::unique_ptr<TickWatcher> OpenPacedGifRecording(const std::string& path, double tick_seconds,
                                                   int scale, Nanos (*clock)() = Now);

// The ticks between a paced recording's frames at tick_seconds a tick.
std::uint64_t PacedFrameTicks(double tick_seconds);

// The height of frames at a scale from 2 up, for a field this many rows
// tall: 1.2 times scale rows a row, rounded.
int FrameHeight(int scale, int field_height);

// The delay of one frame, in hundredths of a second.
int GifFrameDelay(std::uint64_t every, double tick_seconds);

}  // namespace platform
