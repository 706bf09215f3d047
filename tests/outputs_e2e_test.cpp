// The files a run writes, as the built program leaves them: whole or the old
// ones whatever ends it, and where and how a plain write of that name would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/gif_file.h"
#include "support/png_file.h"
#include "support/process.h"
#include "support/test_folder.h"
#include "support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ColonyBinary;
using testing_support::Headless;
using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::RunOptions;

constexpr char kStatsHeader[] = "seed,carriers,loads,tick,";

// A folder of the test's own, removed with all it holds at the end.
class Folder {
 public:
  Folder() {
    std::string name = testing_support::TestFolder() + "colony-outputs-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = name;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// A whole file of each kind the program writes.
void ExpectWhole(const std::string& option, const std::string& path) {
  if (option == "--stats") {
    const std::string csv = ReadFile(path);
    EXPECT_EQ(csv.rfind(kStatsHeader, 0), 0u) << path;
    EXPECT_TRUE(csv.size() > 2 && csv.substr(csv.size() - 2) == "\r\n") << "cut short: " << path;
  } else if (option == "--record") {
    EXPECT_EQ(testing_support::ReadGif(path).error, "") << path;
  } else {
    EXPECT_EQ(testing_support::ReadIndexedPng(path).width, 320) << path;
  }
}

// Signals whose default action ends a process (SIGKILL aside, which no
// program can outlive tidily). SIGINT is the break, SIGPIPE and SIGXFSZ are
// failed writes, SIGHUP is a lost terminal: each has its own test.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGTERM, SIGQUIT, SIGUSR1,   SIGUSR2,  SIGALRM, SIGVTALRM,
                              SIGPROF, SIGXCPU, SIGIO,     SIGPWR,   SIGSYS,  SIGTRAP,
                              SIGABRT, SIGILL,  SIGSTKFLT, SIGRTMIN, SIGRTMAX};
#ifndef COLONY_SANITIZED
  // The sanitizers report these themselves.
  for (int crash : {SIGSEGV, SIGBUS, SIGFPE}) signals.push_back(crash);
#endif
  return signals;
}

// Starts a run writing all three outputs over old files, and waits until it
// has its temporary files open.
std::unique_ptr<testing_support::RunningProgram> StartOverOldFiles(const Folder& folder) {
  for (const char* name : {"run.csv", "run.gif", "run.png"}) WriteText(folder / name, "old");
  RunOptions options = Headless();
  options.cwd = folder.path();  // a core dump stays in the test's folder
  auto program = std::make_unique<testing_support::RunningProgram>(
      ColonyBinary(),
      std::vector<std::string>{"--display", "none", "--delay", "1", "--stats", folder / "run.csv",
                               "--stats-every", "1", "--record", folder / "run.gif", "--snapshot",
                               folder / "run.png"},
      options);
  testing_support::WaitUntil([&] { return folder.Names().size() >= 5; });
  EXPECT_EQ(folder.Names().size(), 5u) << "the temporaries never appeared";
  return program;
}

class Outputs : public testing::Test {
 protected:
  void SetUp() override {
    // No core dump from the signals that make one.
    rlimit none{0, 0};
    getrlimit(RLIMIT_CORE, &saved_);
    none.rlim_max = saved_.rlim_max;
    setrlimit(RLIMIT_CORE, &none);
  }
  void TearDown() override { setrlimit(RLIMIT_CORE, &saved_); }

 private:
  rlimit saved_{};
};

TEST_F(Outputs, WhateverSignalEndsTheRunTheOldFilesStayAndNoTemporary) {
  for (const int signal_number : EndingSignals()) {
    SCOPED_TRACE(strsignal(signal_number));
    Folder folder;
    auto program = StartOverOldFiles(folder);
    program->Signal(signal_number);
    const Outcome outcome = program->Wait();
    EXPECT_EQ(outcome.signal, signal_number) << "it ends by the signal, as a program does";
    std::vector<std::string> names = folder.Names();
    names.erase(std::remove(names.begin(), names.end(), "core"), names.end());
    EXPECT_THAT(names, testing::ElementsAre("run.csv", "run.gif", "run.png"));
    for (const char* name : {"run.csv", "run.gif", "run.png"})
      EXPECT_EQ(ReadFile(folder / name), "old") << name;
  }
}

// A hang-up says the terminal has gone: the run ends as when a lost terminal
// is found, and what was seen is kept.
TEST_F(Outputs, AHangUpEndsTheRunAsALostTerminalAndKeepsWhatWasSeen) {
  Folder folder;
  auto program = StartOverOldFiles(folder);
  program->Signal(SIGHUP);
  const Outcome outcome = program->Wait();
  EXPECT_EQ(outcome.exit_status, 74) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "colony: cannot write to standard output: Input/output error\n");
  EXPECT_THAT(folder.Names(), testing::ElementsAre("run.csv", "run.gif", "run.png"));
  ExpectWhole("--stats", folder / "run.csv");
  ExpectWhole("--record", folder / "run.gif");
  EXPECT_EQ(ReadFile(folder / "run.png"), "old") << "the field never closed: no snapshot";
}

Outcome Write(const std::string& option, const std::string& path) {
  return testing_support::RunProgram(
      ColonyBinary(), {"--display", "none", "--delay", "0", "--ticks", "3", option, path},
      Headless());
}

const char* const kOutputs[] = {"--stats", "--record", "--snapshot"};

// In folder, a file whose name is as long as the file system takes.
std::string LongestName(const Folder& folder) {
  const long name_max = pathconf(folder.path().c_str(), _PC_NAME_MAX);
  EXPECT_GT(name_max, 8);
  return folder / std::string(static_cast<std::size_t>(name_max), 'n');
}

// In folder, a chain of folders down to a file "o" whose path is as long as
// a path may be (PATH_MAX counts the closing zero).
std::string LongestPath(const Folder& folder) {
  const std::size_t length = PATH_MAX - 1;
  std::string path = folder.path();
  while (length - 2 - path.size() > 201) {
    path += "/" + std::string(100, 'd');
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path.size();
  }
  path += "/" + std::string(length - 2 - path.size() - 1, 'd');
  EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path.size();
  path += "/o";
  EXPECT_EQ(path.size(), length);
  return path;
}

TEST_F(Outputs, TheLongestNameAndPathAPlainWriteTakesAreTaken) {
  for (const char* option : kOutputs) {
    for (const auto make : {LongestName, LongestPath}) {
      Folder folder;
      const std::string path = make(folder);
      SCOPED_TRACE(std::string(option) + ", " + std::to_string(path.size()) + " characters");
      const Outcome outcome = Write(option, path);
      EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
      ExpectWhole(option, path);
      std::vector<std::string> beside;
      for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        beside.push_back(entry.path().string());
      EXPECT_THAT(beside, testing::ElementsAre(path)) << "nothing left beside it";
    }
  }
}

TEST_F(Outputs, ALinkIsFollowedAlsoToATargetNotThereYet) {
  const struct {
    const char* what;
    const char* link_to;  // from the folder's "link"
    const char* target;   // where the file lands, in the folder
  } cases[] = {
      {"a file there", "there", "there"},
      {"nothing there yet", "new", "new"},
      {"a folder on", "sub/new", "sub/new"},
      {"a link to a link", "second", "sub/new"},
  };
  for (const char* option : kOutputs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(option) + ", " + c.what);
      Folder folder;
      fs::create_directory(folder / "sub");
      WriteText(folder / "there", "old");
      fs::create_symlink("sub/new", folder / "second");
      fs::create_symlink(c.link_to, folder / "link");
      const Outcome outcome = Write(option, folder / "link");
      EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
      EXPECT_TRUE(fs::is_symlink(folder / "link")) << "the link stays a link";
      EXPECT_EQ(fs::read_symlink(folder / "link"), c.link_to);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / c.target)));
      ExpectWhole(option, folder / c.target);
    }
  }
}

// A link that leads round to itself fails as a plain write does, and leaves
// nothing behind.
TEST_F(Outputs, ALinkThatLoopsFailsAsAPlainWriteDoes) {
  for (const char* option : kOutputs) {
    SCOPED_TRACE(option);
    Folder folder;
    fs::create_symlink("b", folder / "a");
    fs::create_symlink("a", folder / "b");
    const Outcome outcome = Write(option, folder / "a");
    EXPECT_EQ(outcome.exit_status, 73);
    EXPECT_THAT(outcome.err, testing::HasSubstr(std::strerror(ELOOP)));
    EXPECT_THAT(folder.Names(), testing::ElementsAre("a", "b"));
  }
}

TEST_F(Outputs, AReplacedFileKeepsItsModeAndANewOneTakesTheUmask) {
  for (const char* option : kOutputs) {
    SCOPED_TRACE(option);
    Folder folder;
    for (const mode_t mode : {0600, 0640, 0755, 0444}) {
      SCOPED_TRACE(mode);
      const std::string path = folder / ("kept-" + std::to_string(mode));
      WriteText(path, "old");
      chmod(path.c_str(), mode);
      const Outcome outcome = Write(option, path);
      if (mode == 0444 && geteuid() != 0) {
        // A plain write cannot open it either.
        EXPECT_EQ(outcome.exit_status, 73);
        EXPECT_EQ(ReadFile(path), "old");
      } else {
        EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
        ExpectWhole(option, path);
      }
      EXPECT_EQ(ModeOf(path), mode);
    }
    const mode_t old_mask = umask(027);
    const Outcome outcome = Write(option, folder / "new");
    umask(old_mask);
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(ModeOf(folder / "new"), 0640u);
  }
}

}  // namespace
