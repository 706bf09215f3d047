// Console, timer, random and heap services: the keyboard that goes with the
// open view, the tick delay, text on standard output, the generator and exit.
// One file a job: runtime/console_text.cpp (text, the break, Halt),
// tick/keys.cpp (KeyPressed, ReadKey), tick/tick_path.cpp (TicksBegin,
// Delay), runtime/random.cpp, runtime/object_memory.cpp,
// runtime/colony_facts.cpp (TellColonyFacts).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

// True while a key (or a break) is waiting. Never waits, never consumes.
bool KeyPressed();

// Takes one waiting key, waiting for one if none is. An extended key yields 0
// now and its scan code on the next call. After a break it writes "^C" and
// ends the program with status 255.
char ReadKey();

// The tick loop is about to start: the watchers see tick 0 here, and the
// pace counts from here.
void TicksBegin();

// Ends a tick: shows it when a frame is due, then sleeps Milliseconds; the
// settings may replace the delay, or keep a rate instead (tick_path.cpp).
void Delay(std::uint16_t Milliseconds);

// How many of the coming ticks would have a Delay that only counts them and a
// KeyPressed that says no: no frame, key look, watcher or end falls due in
// them. The tick loop may run that many and count them with PassQuietTicks,
// then end the next tick as ever (tick_path.cpp).
std::uint64_t QuietTicks();
void PassQuietTicks(std::uint64_t ticks);

// Seeds the generator from the time of day, or from the seed in the settings.
void Randomize();

// A uniform integer in 0 .. Range - 1; 0 when Range is 0.
std::uint16_t Random(std::uint16_t Range);

// Console text. A line end is carriage return then line feed.
void Write(std::string_view Text);
void Write(char Character);
void Write(unsigned Number);
void WriteLn();

// Ends the program with Status, after any failure or break still pending.
[[noreturn]] void Halt(int Status);

namespace platform {
// After a break: drops the waiting keys, writes "^C" and ends with status 255.
[[noreturn]] void EndAfterBreak();

// The terminal the keys came from has gone: ends as a failed write to
// standard output does, with status 74.
[[noreturn]] void EndOnLostTerminal();

// A hang-up is pending and standard output went to the terminal that hung up.
// Where it goes elsewhere (a file) the hang-up only ends the ticks, as a key.
bool HangUpLosesOutput();

// What the colony tells the platform of its run, all of it here and once,
// before the surface opens: its numbers, for the stats file, the census and
// the figures; the delay its ticks ask of Delay, for what is set before the
// first (the recording's frame times, the starting pace); and how to ask it
// what changes as it runs. Until it is told: no carriers, none held, never
// frozen.
struct ColonyFacts {
  std::uint16_t carriers = 0;
  std::uint32_t scatter_bound = 0;  // one load more than this is placed
  bool conserving = false;          // the rules that keep every load
  std::uint16_t tick_delay_ms = 0;
  bool random_start = false;  // else all start on (start_x, start_y)
  std::int16_t start_x = 0, start_y = 0;
  std::uint32_t (*loads_held)() = nullptr;  // by the carriers, seen or hidden
  // Once found frozen (colony/frozen.h), the tick the run repeats from.
  std::optional<std::uint64_t> (*frozen_since)() = nullptr;
};
void TellColonyFacts(const ColonyFacts& facts);

// The seed Randomize used, from the settings or the clock.
std::uint32_t SeedUsed();

// Calls of Random so far. A stretch of ticks in which it does not grow drew
// nothing, so the generator stood still through it.
std::uint64_t DrawsMade();

// The generator as it is now, with its count of draws, to be put back: a run
// replayed from an earlier copy draws again exactly what it drew.
struct GeneratorCopy;
std::shared_ptr<GeneratorCopy> CopyGenerator();
void RestoreGenerator(const GeneratorCopy& copy);

// Memory for one object, or the run-time error 203 when there is none.
void* HeapAllocate(std::size_t size);
// The run-time error 203, for memory found missing another way (a surface
// that came back without pixels).
[[noreturn]] void NoMemoryLeft();
void HeapRelease(void* memory);
}  // namespace platform

// Heap creation and disposal of objects.
template <class T, class... Args>
T* New(Args&&... args) {
  return ::new (platform::HeapAllocate(sizeof(T))) T(std::forward<Args>(args)...);
}

template <class T>
void Dispose(T* object) {
  object->~T();
  platform::HeapRelease(object);
}
