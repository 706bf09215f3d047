// A carrier: one of the colony's agents. It sees only the pixel ahead of it
// and shows itself only by the pixels it writes; the surface is the shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "colony/colony_run.h"
#include "platform/graph.h"

class LoadMap;
struct OpenField;

// Step and the destructor are virtual by design, the virtual operations of
// the program's own carrier object: each carrier keeps a table pointer for
// them. The class being final, every call is made directly.
class Carrier final {
 public:
  // Draws the carrier at (StartX, StartY) in StartColor, heading down and right.
  Carrier(std::int16_t StartX, std::int16_t StartY, std::uint8_t StartColor);

  // One move of one pixel: renew the run when due, bounce off the field bounds,
  // pick up or put down a load found ahead, then redraw.
  virtual void Step();

  // The same move under the conserving rules, which never erase or make a
  // load (carrier.cpp).
  void StepConserving();

  // Leaves the carrier's last image on the surface.
  virtual ~Carrier();

  // The fields a step reads start a 16-byte block of their own, so they never
  // straddle two cache lines wherever the heap puts the carrier: straddling
  // ones made the run slower (bench/run.sh; docs/figures.md).
  alignas(16) std::uint8_t Color;  // 2 while empty, 3 while loaded
  std::int16_t DirX;               // -1, 0 or +1
  std::int16_t DirY;               // -1, 0 or +1, positive downward
  std::int16_t X;
  std::int16_t Y;
  std::uint8_t RunLength;  // steps in the current run
  std::uint8_t StepCount;  // steps taken in the current run
  bool Loaded;

  // Either step on the open field, as StepOnField takes them: the same move,
  // the same pixels, less checking (carrier.cpp).
  void Step(const OpenField& field);
  void StepConserving(const OpenField& field);
  // Either with the carrier left undrawn where it steps to, for every tick
  // of a batch but its last (carrier.cpp).
  void StepUndrawn(const OpenField& field);
  void StepConservingUndrawn(const OpenField& field);

  // What StepOnField keeps for them, and only while it runs: the coming
  // steps that renew no run and bounce off nothing as there were at the last
  // look ahead (the steps since then are in no other field yet), the
  // carrier's pixel, where it stands after the last of them and the step to
  // the one ahead, in the field's array.
  std::uint8_t FreeAtLook = 0;
  platform::ColorIndex* Here = nullptr;
  platform::ColorIndex* Stop = nullptr;
  std::ptrdiff_t Ahead = 0;
};

// Steps each carrier in order, ticks times over, under the rules, on the open
// field as FieldNow gave it.
void StepOnField(std::span<Carrier* const> carriers, std::uint64_t ticks, const OpenField& field,
                 LoadRules rules);
// The same on a field with a load map, which it keeps as the surface changes.
void StepOnField(std::span<Carrier* const> carriers, std::uint64_t ticks, const OpenField& field,
                 LoadRules rules, LoadMap& loads);
