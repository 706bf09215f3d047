// Recordings made by the built program, read back as a player reads them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>

#include "support/gif_file.h"
#include "support/golden.h"
#include "support/png_file.h"
#include "support/process.h"
#include "support/test_folder.h"
#include "support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ColonyBinary;
using testing_support::Compose;
using testing_support::Gif;
using testing_support::Outcome;
using testing_support::ReadGif;
using testing_support::RunOptions;
using testing_support::RunProgram;

using testing_support::Headless;

// Waits for the program to end, so the files it names can be read as soon as this returns.
Outcome Colony(const std::vector<std::string>& args) {
  return RunProgram(ColonyBinary(), args, Headless());
}

// A directory of the test's own, empty.
std::string FreshDirectory(const std::string& name) {
  // The name is fixed, so a folder left by an earlier run is removed first; otherwise Listing
  // would count its files. Removing a folder that does not exist is no error.
  const fs::path directory = fs::path(testing_support::TestFolder()) / ("colony-recording-" + name);
  fs::remove_all(directory);
  fs::create_directories(directory);
  return directory.string();
}

// The order of directory entries is unspecified, so callers compare only with an empty list or a
// single name.
std::vector<std::string> Listing(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  return names;
}

// Each case runs the program twice with the same seed, once recording and once not. Equal reports
// and snapshots show that recording leaves the run alone, and the GIF is then held against the
// snapshot.
TEST(RecordingEndToEnd, AFrameAfterEveryKTicksAndTheLastOneIsTheSnapshot) {
  const struct {
    const char* ticks;
    const char* every;
    // With nullopt the option is left out, so the program's default pace is tested too.
    std::optional<const char*> delay;
    std::size_t frames;
    // In hundredths of a second: 2 ticks of 30 ms are 60 ms, so 6, and 3 ticks of 40 ms are 120
    // ms, so 12. With no delay the product would be 0, and 2 is the least a frame gets.
    int frame_delay;
  } cases[] = {
      {"250", "100", "0", 4, 2},       // 0, 100, 200 and the closing 250
      {"300", "100", "0", 4, 2},       // 300 was a frame already
      {"40", "1", "0", 41, 2},         // every tick
      {"3", "2", std::nullopt, 3, 6},  // two ticks of the default 30 ms
      {"5", "3", "40", 3, 12},
  };
  const std::string directory = FreshDirectory("rule");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ticks) + " ticks, every " + c.every);
    std::vector<std::string> args = {"--display", "none", "--seed", "11", "--ticks", c.ticks};
    if (c.delay) args.insert(args.end(), {"--delay", *c.delay});
    // Copied after the pace is added and before the recording options are, so the two runs differ
    // in nothing but the recording and the snapshot's name.
    auto plain = args;
    plain.insert(plain.end(), {"--snapshot", directory + "/plain.png"});
    const std::string gif_path = directory + "/run.gif", png_path = directory + "/run.png";
    args.insert(args.end(),
                {"--record", gif_path, "--record-every", c.every, "--snapshot", png_path});

    const Outcome recorded = Colony(args);
    ASSERT_EQ(recorded.exit_status, 0) << recorded.err;
    EXPECT_EQ(recorded.err, "");
    // The run without a recording happens inside this check, and it writes plain.png. The
    // comparison of snapshots below must therefore stay after it.
    EXPECT_EQ(recorded.out, Colony(plain).out) << "recording changes nothing in the run";
    const auto snapshot = testing_support::ReadIndexedPng(png_path);
    EXPECT_EQ(snapshot.indices, testing_support::ReadIndexedPng(directory + "/plain.png").indices);

    const Gif gif = ReadGif(gif_path);
    ASSERT_EQ(gif.error, "");
    EXPECT_EQ(gif.loops, 0);
    // Stops the case on a wrong count, since the checks below take the last frame and would be
    // undefined on an empty list.
    ASSERT_EQ(gif.frames.size(), c.frames);
    for (std::size_t i = 0; i + 1 < gif.frames.size(); ++i)
      EXPECT_EQ(gif.frames[i].delay, c.frame_delay) << "frame " << i;
    // The last frame has its own rule: at least 200 hundredths, or the usual delay if that were
    // longer. In these cases the usual delay is at most 12, so 200 is expected each time.
    EXPECT_EQ(gif.frames.back().delay, std::max(c.frame_delay, 200)) << "the last held 2 s";
    // Starts as a copy of the snapshot to get its size and palette, then takes the pixels composed
    // from the GIF. The difference picture can then be drawn from two images of the same shape.
    testing_support::IndexedImage last = snapshot;
    last.indices = Compose(gif, gif.frames.size());
    if (last.indices != snapshot.indices) {
      const std::string diff = directory + "/last-frame-diff.png";
      ADD_FAILURE() << testing_support::WriteDiffPng(last, snapshot, diff)
                    << " pixels differ from the snapshot; red in " << diff;
    }
  }
}

// Without --record-every the frames come at the pace a person watches: every
// tick of the run with no options, as they always did; at a fast rate one in
// so many, 2 hundredths apart; flat out as the clock says, at most 50 a
// second of the run's time, their delays adding up to no more than it took.
TEST(RecordingEndToEnd, WithoutAFrameCountTheFramesFollowThePace) {
  // At 50 frames a second, 20,000 ticks a second give one frame in 400: 4000 / 400 = 10, and tick
  // 0 makes 11. At 1000 a second it is one in 20, and since 50 is no multiple of 20 the closing
  // tick adds a frame of its own.
  const struct {
    std::vector<std::string> pace;
    const char* ticks;
    std::optional<std::size_t> frames;  // none: flat out, by the clock
    int frame_delay;
  } cases[] = {
      {{}, "6", 7, 3},                       // 30 ms a tick: every tick
      {{"--rate", "20000"}, "4000", 11, 2},  // one in 400
      {{"--rate", "1000"}, "50", 4, 2},      // 0, 20, 40 and the closing 50
      {{"--delay", "0"}, "300000", std::nullopt, 2},
  };
  const std::string directory = FreshDirectory("pace");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ticks) + " ticks at " + (c.pace.empty() ? "30 ms" : c.pace[1]));
    std::vector<std::string> args = {"--display", "none", "--seed", "5", "--ticks", c.ticks};
    args.insert(args.end(), c.pace.begin(), c.pace.end());
    const std::string gif_path = directory + "/run.gif", png_path = directory + "/run.png";
    args.insert(args.end(), {"--record", gif_path, "--snapshot", png_path});
    // The clock runs around the whole process, start and exit included, so the time measured is
    // never shorter than the run's own. That makes it usable as an upper bound for the frames
    // below.
    const auto started = std::chrono::steady_clock::now();
    const Outcome recorded = Colony(args);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(recorded.exit_status, 0) << recorded.err;
    EXPECT_EQ(recorded.err, "");

    const Gif gif = ReadGif(gif_path);
    ASSERT_EQ(gif.error, "");
    // Even the run paced by the clock has an opening and a closing frame. The sum below also needs
    // a last frame to leave out.
    ASSERT_GE(gif.frames.size(), 2u);
    if (c.frames) {
      EXPECT_EQ(gif.frames.size(), *c.frames);
    }
    // Adds up the delays of all frames but the last, whose two seconds are a hold for the viewer
    // and not time the run took.
    long shown = 0;
    for (std::size_t i = 0; i + 1 < gif.frames.size(); ++i) {
      if (c.frames) {
        EXPECT_EQ(gif.frames[i].delay, c.frame_delay) << "frame " << i;
      }
      EXPECT_GE(gif.frames[i].delay, 2) << "frame " << i;
      shown += gif.frames[i].delay;
    }
    EXPECT_EQ(gif.frames.back().delay, 200) << "the last held 2 s";
    if (!c.frames) {
      // Whole milliseconds divided by 10, rounded down, to match the unit of GIF delays.
      const long took_hundredths =
          std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 10;
      // One frame for every 2 hundredths, plus the opening and the closing one: a run of 1 s, 100
      // hundredths, may have at most 100 / 2 + 2 = 52 frames.
      EXPECT_LE(gif.frames.size(), static_cast<std::size_t>(took_hundredths / 2 + 2));
      // The 2 hundredths of slack are one shortest frame, which also covers the rounding down of
      // the measured time.
      EXPECT_LE(shown, took_hundredths + 2) << "no longer than the run took";
    }
    EXPECT_EQ(Compose(gif, gif.frames.size()), testing_support::ReadIndexedPng(png_path).indices)
        << "the last frame is the field as it closed";
  }
}

// With no options a recording is the one --record-every 1 makes, byte for
// byte.
TEST(RecordingEndToEnd, AtTheRunsOwnPaceEveryTickIsAFrame) {
  const std::string directory = FreshDirectory("own-pace");
  const std::vector<std::string> args = {"--display", "none", "--seed", "9", "--ticks", "8"};
  // Both lists start from the same arguments, seed included, so a difference in the bytes can come
  // only from how the frames are chosen.
  auto by_pace = args, every_tick = args;
  by_pace.insert(by_pace.end(), {"--record", directory + "/pace.gif"});
  every_tick.insert(every_tick.end(),
                    {"--record", directory + "/every.gif", "--record-every", "1"});
  ASSERT_EQ(Colony(by_pace).exit_status, 0);
  ASSERT_EQ(Colony(every_tick).exit_status, 0);
  EXPECT_EQ(testing_support::ReadFile(directory + "/pace.gif"),
            testing_support::ReadFile(directory + "/every.gif"));
}

// Unscaled, a recording is exactly the one kept in tests/golden, byte for
// byte, with --record-scale 1 or without it.
TEST(RecordingEndToEnd, ScaleOneIsTheGoldenRecordingByteForByte) {
  const std::string directory = FreshDirectory("scale-one");
  // With --delay 0 and no frame count the frames would follow the clock and differ from run to
  // run. The fixed seed and --record-every 100 make the bytes repeatable, which a comparison with
  // a stored file needs.
  const std::vector<std::string> run = {"--display",      "none", "--seed",  "3",
                                        "--ticks",        "2000", "--delay", "0",
                                        "--record-every", "100"};
  // The empty list leaves the option out; the other gives the value that must mean the same.
  for (const auto& scale : std::vector<std::vector<std::string>>{{}, {"--record-scale", "1"}}) {
    SCOPED_TRACE(scale.empty() ? "no scale" : "scale 1");
    std::vector<std::string> args = run;
    args.insert(args.end(), scale.begin(), scale.end());
    args.insert(args.end(), {"--record", directory + "/run.gif"});
    ASSERT_EQ(Colony(args).exit_status, 0);
    testing_support::ExpectMatchesGolden(GOLDEN_RECORDING,
                                         testing_support::ReadFile(directory + "/run.gif"));
  }
  fs::remove_all(directory);
}

// Scaled, every frame is N x 320 by N x 240 and the last shows the snapshot,
// each pixel an N-wide block and each row 1.2 times as tall.
TEST(RecordingEndToEnd, ScaledFramesShowTheFieldAt4To3) {
  const std::string directory = FreshDirectory("scaled");
  for (const int scale : {2, 5, 8}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    const std::string gif_path = directory + "/run.gif", png_path = directory + "/run.png";
    ASSERT_EQ(Colony({"--display", "none", "--seed", "4", "--ticks", "500", "--delay", "0",
                      "--record", gif_path, "--record-every", "100", "--record-scale",
                      std::to_string(scale), "--snapshot", png_path})
                  .exit_status,
              0);
    const Gif gif = ReadGif(gif_path);
    ASSERT_EQ(gif.error, "");
    const int width = 320 * scale, height = 240 * scale;
    EXPECT_EQ(gif.width, width);
    EXPECT_EQ(gif.height, height);
    // Ticks 0, 100, 200, 300, 400 and 500; the closing tick is a multiple of 100 already and adds
    // no frame.
    EXPECT_EQ(gif.frames.size(), 6u);
    const auto snapshot = testing_support::ReadIndexedPng(png_path);
    const auto shown = Compose(gif, gif.frames.size());
    // Mismatches are counted and checked once, because at scale 8 a picture has 2560 x 1920 pixels
    // and a check for each could flood the log.
    int differing = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Maps each shown pixel back to the field pixel it must repeat, in whole numbers. At scale
        // 2 the height is 480, so rows 0 to 2 give field row 0, rows 3 and 4 give row 1, and row 5
        // gives row 2: blocks of 2 or 3 rows, 2.4 on average.
        differing += shown[static_cast<std::size_t>(y) * width + x] !=
                     snapshot.indices[static_cast<std::size_t>(y * 200 / height) * 320 + x / scale];
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(gif.frames.back().delay, 200) << "the last held 2 s";
  }
  fs::remove_all(directory);
}

// The failure comes while frames are being written, not at opening, so the run still finishes and
// reports before the error decides the exit status.
TEST(RecordingEndToEnd, ARecordingThatCannotBeWrittenFailsAfterTheReportAndLeavesNothing) {
  const std::string directory = FreshDirectory("unwritable");
  const std::string limited = directory + "/run.gif";
  // An older recording under the same name, to show that a failed one does not replace or shorten
  // it.
  std::ofstream(limited) << "old";
  // Ends with --record on purpose: each case appends its path as the last argument.
  const std::vector<std::string> run = {"--display",      "none", "--seed",  "3",
                                        "--delay",        "0",    "--ticks", "20000",
                                        "--record-every", "10",   "--record"};
  const struct {
    const char* what;
    std::string path;
    std::vector<std::string> limit;
    const char* reason;
  } cases[] = {
      // A file that cannot be opened is said before the run (outputs_e2e_test.cpp).
      {"a full device", "/dev/full", {}, "No space left on device"},
      // About 600 KB of frames against a 20 KB limit on file sizes.
      {"file size limit", limited, {"prlimit", "--fsize=20000"}, "File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Builds one command line: the limiting command if there is one, then the program and its
    // options. The first word is taken off as the program to run; for the limited case the full
    // path of prlimit stands in for it, and the recorder becomes its argument.
    std::vector<std::string> args = c.limit;
    args.push_back(ColonyBinary());
    args.insert(args.end(), run.begin(), run.end());
    args.push_back(c.path);
    const std::string program = args.front();
    args.erase(args.begin());
    const Outcome outcome =
        RunProgram(c.limit.empty() ? program : "/usr/bin/prlimit", args, Headless());
    EXPECT_EQ(outcome.exit_status, 73);
    EXPECT_THAT(outcome.out, testing::MatchesRegex("pocet nakladu: [0-9]+<\r\n"));
    EXPECT_EQ(outcome.err, "colony: cannot write recording " + c.path + ": " + c.reason + "\n");
  }
  // Checked after both cases, so a temporary file left by either would show here.
  EXPECT_EQ(Listing(directory), std::vector<std::string>{"run.gif"}) << "no temporary left";
  EXPECT_EQ(testing_support::ReadFile(limited), "old");
}

// Memory for the field and none for the recorder's copies of it, or none for
// the first frame: the run ends with the run-time error, as short of any
// other memory, no signal, the old file kept. Without --record the same
// memory runs.
TEST(RecordingEndToEnd, ShortOfMemoryTheRecordingEndsInRuntimeError203) {
#ifdef COLONY_SANITIZED
  GTEST_SKIP() << "the sanitizers own the allocator";
#else
  const std::string directory = FreshDirectory("no-memory");
  const std::string path = directory + "/run.gif";
  std::ofstream(path) << "old";
  const std::vector<std::string> run = {"--display", "none", "--field", "2048x2048",
                                        "--ticks",   "3",    "--delay", "0"};
  const std::string kNoMemory = "Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n";
  const struct {
    const char* what;
    const char* blocks;  // the field, the last frame's copy, the frame held, the first frame
    std::vector<std::string> record;
    int status;
    std::string out;
  } cases[] = {
      {"no frame copy, paced", "1", {"--record", path}, 203, kNoMemory},
      {"no frame copy, K ticks apart",
       "1",
       {"--record", path, "--record-every", "1"},
       203,
       kNoMemory},
      {"no first frame", "3", {"--record", path, "--record-every", "1"}, 203, kNoMemory},
      {"no recording", "1", {}, 0, "pocet nakladu: [0-9]+<\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = run;
    args.insert(args.end(), c.record.begin(), c.record.end());
    RunOptions options = Headless();
    options.env["LD_PRELOAD"] = FEW_LARGE_BLOCKS_PRELOAD;
    options.env["LARGE_BLOCKS_GIVEN"] = c.blocks;
    const Outcome outcome = RunProgram(ColonyBinary(), args, options);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exit_status, c.status);
    EXPECT_THAT(outcome.out, testing::MatchesRegex(c.out));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(Listing(directory), std::vector<std::string>{"run.gif"}) << "no temporary left";
    EXPECT_EQ(testing_support::ReadFile(path), "old");
  }
#endif
}

TEST(RecordingEndToEnd, ABreakKeepsWhatWasRecorded) {
  const std::string directory = FreshDirectory("break");
  const std::string path = directory + "/run.gif";
  // No --ticks is given, so nothing but the signal ends this run.
  testing_support::RunningProgram program(
      ColonyBinary(), {"--display", "none", "--delay", "5", "--record", path}, Headless());
  // Before the program has its handler in place, SIGINT would kill it by default and no recording
  // would be finished.
  ASSERT_TRUE(program.WaitUntilCatching(SIGINT));
  // The recording is open once its temporary file is there.
  testing_support::WaitUntil([&] { return !Listing(directory).empty(); });
  program.Signal(SIGINT);
  const Outcome outcome = program.Wait();
  EXPECT_EQ(outcome.exit_status, 255);
  EXPECT_EQ(outcome.out, "^C\r\n");
  EXPECT_EQ(outcome.err, "");
  const Gif gif = ReadGif(path);
  ASSERT_EQ(gif.error, "");
  // How many frames there are depends on when the signal lands, so only the first is certain.
  ASSERT_GE(gif.frames.size(), 1u);
  // The first frame must cover the whole field, as there is no earlier picture beneath it.
  EXPECT_EQ(gif.frames[0].width * gif.frames[0].height, 320 * 200);
  // The temporary file seen while waiting is gone, and only the finished recording remains.
  EXPECT_EQ(Listing(directory), std::vector<std::string>{"run.gif"});
}

}  // namespace
