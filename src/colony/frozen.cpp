// A state that comes back repeats for ever, and only a stretch of ticks with
// no draw at all can bring one back: a draw moves the generator on, and it
// never returns within a run. So the watch looks only at the count of draws,
// every look_every ticks, which the carriers' steps never notice. When none
// was drawn since the last look (no carrier's run lasts that long, so every
// carrier has been putting loads down since), it replays the stretch from the
// last copy of the whole state: to the stretch's first tick, the one after
// the last draw, then on with Brent's cycle finding to the length of the
// cycle and its first tick. Every replay leaves the run as it found it.
#include "colony/frozen.h"

#include <algorithm>
#include <cstring>

#include "colony/carrier.h"

namespace {

// The most ticks one search replays before it leaves the stretch alone.
constexpr std::uint64_t kLongestSearch = std::uint64_t{1} << 24;

struct CarrierState {
  std::uint8_t Color;
  std::int16_t DirX, DirY, X, Y;
  std::uint8_t RunLength, StepCount;
  bool Loaded;
  bool operator==(const CarrierState&) const = default;
};

CarrierState StateOf(const Carrier& carrier) {
  return {carrier.Color, carrier.DirX,      carrier.DirY,      carrier.X,
          carrier.Y,     carrier.RunLength, carrier.StepCount, carrier.Loaded};
}

}  // namespace

struct FrozenWatch::State {
  std::uint64_t tick = 0;
  std::vector<CarrierState> carriers;
  std::vector<platform::ColorIndex> field;
  std::shared_ptr<platform::GeneratorCopy> generator;
};

FrozenWatch::FrozenWatch(const std::vector<Carrier*>& carriers, TickSteps tick_steps,
                         std::uint64_t look_every)
    : carriers_(carriers), tick_steps_(tick_steps), look_every_(look_every) {
  const std::uint64_t pixels = platform::shared_surface.Area();
  const std::uint64_t carrier_count = std::max<std::size_t>(carriers.size(), 1);
  const std::uint64_t ticks = std::max(kCopyEvery, pixels * kStepsACopiedPixel / carrier_count);
  copy_every_ = (ticks + look_every - 1) / look_every * look_every;
}

FrozenWatch::~FrozenWatch() = default;

void FrozenWatch::Save(State& state, bool with_generator) const {
  state.carriers.clear();
  for (const Carrier* carrier : carriers_) state.carriers.push_back(StateOf(*carrier));
  const platform::Surface& surface = platform::shared_surface;
  state.field.assign(surface.pixels, surface.pixels + surface.Area());
  if (with_generator) state.generator = platform::CopyGenerator();
}

void FrozenWatch::Load(const State& state) const {
  for (std::size_t i = 0; i < carriers_.size(); ++i) {
    const CarrierState& saved = state.carriers[i];
    Carrier& carrier = *carriers_[i];
    carrier.Color = saved.Color;
    carrier.DirX = saved.DirX;
    carrier.DirY = saved.DirY;
    carrier.X = saved.X;
    carrier.Y = saved.Y;
    carrier.RunLength = saved.RunLength;
    carrier.StepCount = saved.StepCount;
    carrier.Loaded = saved.Loaded;
  }
  std::memcpy(platform::shared_surface.pixels, state.field.data(), state.field.size());
  if (state.generator) platform::RestoreGenerator(*state.generator);
}

// The carriers first: they differ far more often, and cost far less.
bool FrozenWatch::Same(const State& state) const {
  for (std::size_t i = 0; i < carriers_.size(); ++i) {
    if (!(StateOf(*carriers_[i]) == state.carriers[i])) return false;
  }
  return std::memcmp(platform::shared_surface.pixels, state.field.data(), state.field.size()) == 0;
}

// One tick of the replay; true when it drew.
bool FrozenWatch::StepDrew() const {
  const std::uint64_t draws = platform::DrawsMade();
  tick_steps_(carriers_);
  return platform::DrawsMade() != draws;
}

std::optional<std::uint64_t> FrozenWatch::Look(std::uint64_t tick) {
  if (ahead_ && tick >= ahead_->since + ahead_->period) found_ = ahead_;
  if (found_) return std::nullopt;
  if (ahead_) return ahead_->since + ahead_->period;
  if (tick % copy_every_ == 0) {
    // The older copy's memory is reused for the newest.
    std::swap(older_copy_, newest_copy_);
    if (!newest_copy_) newest_copy_ = std::make_unique<State>();
    newest_copy_->tick = tick;
    Save(*newest_copy_, true);
  }
  const std::uint64_t draws = platform::DrawsMade();
  const bool still = tick > 0 && draws == draws_at_look_ && searched_draws_ != draws;
  draws_at_look_ = draws;
  if (still) {
    searched_draws_ = draws;
    Search(tick);
    if (ahead_) return Look(tick);
  }
  return tick + look_every_;
}

void FrozenWatch::Search(std::uint64_t tick) {
  // The copy to replay from was made before the last look that saw a draw
  // (or as the ticks began, before any stretch).
  const State* copy = newest_copy_.get();
  if (copy->tick != 0 && copy->tick + 2 * look_every_ > tick) copy = older_copy_.get();
  if (copy == nullptr) return;
  State now;
  Save(now, true);

  // To now, noting the last tick that drew; the replay must arrive where the
  // run is, or something besides the generator chose its steps.
  Load(*copy);
  std::uint64_t last_draw = copy->tick;
  for (std::uint64_t t = copy->tick; t < tick;) {
    if (StepDrew()) last_draw = t + 1;
    ++t;
  }
  const bool arrived = Same(now);
  State start;
  if (arrived) {
    Load(*copy);
    for (std::uint64_t t = copy->tick; t < last_draw; ++t) tick_steps_(carriers_);
    Save(start, false);
  }

  // Brent: the tortoise waits at each power of two for the hare to come round.
  std::uint64_t period = 0;
  if (arrived) {
    State tortoise;
    Save(tortoise, false);
    std::uint64_t power = 1;
    std::uint64_t length = 1;
    std::uint64_t replayed = 1;
    bool drew = StepDrew();
    while (!drew && !Same(tortoise) && replayed < kLongestSearch) {
      if (power == length) {
        Save(tortoise, false);
        power *= 2;
        length = 0;
      }
      drew = StepDrew();
      ++length;
      ++replayed;
    }
    if (!drew && Same(tortoise)) period = length;
  }

  // The first tick of the cycle: two replays a period apart, stepped together
  // until they meet.
  if (period != 0) {
    State tortoise = start;
    State hare;
    Load(start);
    for (std::uint64_t i = 0; i < period; ++i) tick_steps_(carriers_);
    std::uint64_t since = last_draw;
    while (!Same(tortoise)) {
      tick_steps_(carriers_);
      Save(hare, false);
      Load(tortoise);
      tick_steps_(carriers_);
      Save(tortoise, false);
      Load(hare);
      ++since;
    }
    ahead_ = Freeze{since, period};
  }
  Load(now);
}
