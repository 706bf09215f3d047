// Finds the tick from which a run repeats itself for ever: the whole state
// (the field, every carrier, the generator) back at one it was in before.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/console.h"
#include "platform/graph.h"

class Carrier;

// The first tick of the cycle a frozen run repeats, and its length in ticks.
struct Freeze {
  std::uint64_t since = 0;
  std::uint64_t period = 0;
};

class FrozenWatch {
 public:
  // One tick of the run's own steps, every carrier once, in order.
  using TickSteps = void (*)(const std::vector<Carrier*>& carriers);

  // How often it looks at the generator, and how often at least it keeps a
  // copy of the whole state to replay from. Each look ends the run of quiet
  // ticks the step loop takes in one go, so looks cost the step: seldom
  // enough that they hardly do (callgrind, bench/step.sh; docs/figures.md).
  static constexpr std::uint64_t kLookEvery = 1024;
  static constexpr std::uint64_t kCopyEvery = 65536;
  // A copy is made no more often than once in this many carrier steps a
  // pixel, so that copying a large field stays a small share of the run.
  static constexpr std::uint64_t kStepsACopiedPixel = 8;

  FrozenWatch(const std::vector<Carrier*>& carriers, TickSteps tick_steps,
              std::uint64_t look_every = kLookEvery);
  ~FrozenWatch();

  // Between ticks, after `tick` whole ticks (0, then each tick it asked
  // for): returns the next tick it wants to look at, or none once found.
  std::optional<std::uint64_t> Look(std::uint64_t tick);

  // Once found: from the tick the run first repeats a state on.
  const std::optional<Freeze>& found() const { return found_; }

 private:
  struct State;
  void Search(std::uint64_t tick);
  void Save(State& state, bool with_generator) const;
  void Load(const State& state) const;
  bool Same(const State& state) const;
  bool StepDrew() const;

  const std::vector<Carrier*>& carriers_;
  TickSteps tick_steps_;
  std::uint64_t look_every_;
  std::uint64_t copy_every_;  // a multiple of look_every_
  std::unique_ptr<State> newest_copy_, older_copy_;
  std::uint64_t draws_at_look_ = 0;
  std::optional<std::uint64_t> searched_draws_;  // the stretch already searched
  std::optional<Freeze> ahead_;                  // found, not yet reached by the run
  std::optional<Freeze> found_;
};
