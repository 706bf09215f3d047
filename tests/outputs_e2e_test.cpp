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

// The stats file's temporary is made after the recorder's threads have
// started: a signal that comes while it is made, not yet noted, still takes
// it away (the threads leave the signal to the thread that makes it).
TEST_F(Outputs, ASignalWhileATemporaryIsMadeTakesItAwayToo) {
#ifdef COLONY_SANITIZED
  GTEST_SKIP() << "a preload would come before the sanitizers' run-time";
#endif
  Folder folder;
  for (const char* name : {"run.csv", "run.gif", "run.png"}) WriteText(folder / name, "old");
  RunOptions options = Headless();
  options.cwd = folder.path();
  options.env["LD_PRELOAD"] = SLOW_TEMPORARY_PRELOAD;
  options.env["SLOW_TEMPORARY"] = ".run.csv.";
  testing_support::RunningProgram program(
      ColonyBinary(),
      {"--display", "none", "--delay", "1", "--stats", folder / "run.csv", "--record",
       folder / "run.gif", "--snapshot", folder / "run.png"},
      options);
  // Both temporaries there: the stats file's is held just made.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return folder.Names().size() >= 5; }));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait().signal, SIGTERM);
  EXPECT_THAT(folder.Names(), testing::ElementsAre("run.csv", "run.gif", "run.png"));
}

// A hang-up says the terminal has gone; standard output here is a file,
// which has not: the run ends as after a key, with the report and every file.
TEST_F(Outputs, AHangUpWithOutputToAFileEndsTheRunAsAKeyAndWritesItAll) {
  Folder folder;
  auto program = StartOverOldFiles(folder);
  program->Signal(SIGHUP);
  const Outcome outcome = program->Wait();
  EXPECT_EQ(outcome.exit_status, 0) << "signal " << outcome.signal;
  EXPECT_THAT(outcome.out, testing::MatchesRegex("pocet nakladu: [0-9]+<\r\n"));
  EXPECT_EQ(outcome.err, "") << "no write failed";
  EXPECT_THAT(folder.Names(), testing::ElementsAre("run.csv", "run.gif", "run.png"));
  ExpectWhole("--stats", folder / "run.csv");
  ExpectWhole("--record", folder / "run.gif");
  ExpectWhole("--snapshot", folder / "run.png");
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

// What cannot be opened is said before the first tick, not after a whole
// run: one line, nothing on standard output, and its name shown safely. A
// folder, or a name under a file, is no file to write either.
TEST_F(Outputs, AnOutputThatCannotBeOpenedIsSaidBeforeTheRun) {
  Folder folder;
  const std::string missing = folder / "missing";
  const std::string file = folder / "file";
  WriteText(file, "kept");
  const struct {
    const char* option;
    const char* what;
  } outputs[] = {{"--stats", "stats"}, {"--record", "recording"}, {"--snapshot", "snapshot"}};
  const struct {
    std::string path;
    std::string shown;
    int error = ENOENT;
  } names[] = {
      {missing + "/x", missing + "/x"},
      {missing + "/\x1b]0;title\x07\xc2\x9b\xe2\x80\xae",
       missing + "/\\x1b]0;title\\x07\\u009b\\u202e"},
      {folder.path(), folder.path(), EISDIR},
      {folder.path() + "/", folder.path() + "/", EISDIR},
      {file + "/x", file + "/x", ENOTDIR},
  };
  for (const auto& output : outputs) {
    for (const auto& name : names) {
      SCOPED_TRACE(std::string(output.option) + " " + name.shown);
      const Outcome outcome = testing_support::RunProgram(
          ColonyBinary(),
          {"--display", "none", "--ticks", "4", "--delay", "1000", output.option, name.path},
          Headless());
      EXPECT_EQ(outcome.exit_status, 73);
      EXPECT_EQ(outcome.out, "") << "no run, no report";
      EXPECT_EQ(outcome.err, std::string("colony: cannot write ") + output.what + " " + name.shown +
                                 ": " + std::strerror(name.error) + "\n");
    }
  }
  EXPECT_EQ(ReadFile(file), "kept");
}

ino_t InodeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

// The program's own streams are written through, in order with what else
// goes there; a device or a pipe is written as a plain write writes it.
TEST_F(Outputs, StandardStreamsAndDevicesAreWrittenInPlace) {
  const std::vector<std::string> run = {"--display", "none", "--ticks", "3",
                                        "--delay",   "0",    "--seed",  "1"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = run;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  {
    SCOPED_TRACE("standard output to a file");
    Folder folder;
    const std::string out = folder / "out.txt";
    WriteText(out, "");
    const ino_t inode = InodeOf(out);
    RunOptions options = Headless();
    options.stdout_path = out;
    const Outcome outcome =
        testing_support::RunProgram(ColonyBinary(), with({"--stats", "/dev/stdout"}), options);
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(InodeOf(out), inode) << "the file standard output writes is not replaced";
    const std::string text = ReadFile(out);
    EXPECT_EQ(text.rfind(kStatsHeader, 0), 0u) << text;
    EXPECT_THAT(text, testing::MatchesRegex("seed,[^<]*\r\npocet nakladu: [0-9]+<\r\n"));
    EXPECT_THAT(folder.Names(), testing::ElementsAre("out.txt"));
  }
  {
    SCOPED_TRACE("standard error");
    const Outcome outcome =
        testing_support::RunProgram(ColonyBinary(), with({"--stats", "/dev/stderr"}), Headless());
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(outcome.err.rfind(kStatsHeader, 0), 0u) << outcome.err;
  }
  {
    SCOPED_TRACE("a pipe");
    const std::string text = testing_support::CommandOutput(
        "bash -c 'set -o pipefail; \"" + ColonyBinary() +
        "\" --display none --ticks 3 --delay 0 --stats /dev/stdout </dev/null 2>&1 | cat; "
        "echo status $?'");
    EXPECT_THAT(text, testing::MatchesRegex("seed,[^<]*\r\npocet nakladu: [0-9]+<\r\nstatus 0\n"));
  }
  {
    SCOPED_TRACE("one device for two outputs");
    const Outcome outcome = testing_support::RunProgram(
        ColonyBinary(),
        with({"--stats", "/dev/null", "--record", "/dev/null", "--snapshot", "/dev/null"}),
        Headless());
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_THAT(outcome.out, testing::StartsWith("pocet nakladu: "));
  }
}

// A file with more names than one keeps them all, as a plain write does.
TEST_F(Outputs, AFileWithOtherNamesIsWrittenInPlace) {
  for (const char* option : kOutputs) {
    SCOPED_TRACE(option);
    Folder folder;
    WriteText(folder / "file", "old");
    fs::create_hard_link(folder / "file", folder / "other");
    const Outcome outcome = Write(option, folder / "file");
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(InodeOf(folder / "file"), InodeOf(folder / "other"));
    ExpectWhole(option, folder / "other");
    EXPECT_THAT(folder.Names(), testing::ElementsAre("file", "other"));
  }
}

// Users and groups with no entry in the system's files: setpriv needs none.
constexpr uid_t kUser = 64201;
constexpr gid_t kTeam = 64202;
constexpr uid_t kOther = 64203;

// The program run as kUser, in kUser's group and kTeam; needs root.
Outcome WriteAsUser(const std::string& option, const std::string& path) {
  return testing_support::RunProgram(
      "/usr/bin/setpriv",
      {"--reuid=" + std::to_string(kUser), "--regid=" + std::to_string(kUser),
       "--groups=" + std::to_string(kTeam), "--", ColonyBinary(), "--display", "none", "--delay",
       "0", "--ticks", "3", option, path},
      Headless());
}

struct Owners {
  uid_t owner;
  gid_t group;
};

Owners OwnersOf(const std::string& path, int flags = 0) {
  struct stat status {};
  EXPECT_EQ(fstatat(AT_FDCWD, path.c_str(), &status, flags), 0) << path;
  return {status.st_uid, status.st_gid};
}

// A folder another user may reach, owned as given.
std::unique_ptr<Folder> FolderOf(uid_t owner, mode_t mode) {
  chmod(testing_support::TestFolder().c_str(), 0711);
  auto folder = std::make_unique<Folder>();
  EXPECT_EQ(chown(folder->path().c_str(), owner, owner), 0);
  EXPECT_EQ(chmod(folder->path().c_str(), mode), 0);
  return folder;
}

// What a user may write but not replace with its owner and group kept is
// written in place, as a plain write would.
TEST_F(Outputs, AFileTheUserMayWriteButNotReplaceIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "runs the program as another user: needs root";
  const struct {
    const char* what;
    uid_t folder_owner;
    uid_t owner;
    gid_t group;
    mode_t mode;
  } cases[] = {
      {"root's file of the user's team", kUser, 0, kTeam, 0664},
      {"the user's file of the team", kUser, kUser, kTeam, 0664},
      {"another's file the user may write", kUser, kOther, kOther, 0666},
      {"in a folder the user may not write to", 0, kUser, kUser, 0644},
  };
  for (const char* option : kOutputs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(option) + ", " + c.what);
      auto folder = FolderOf(c.folder_owner, 0755);
      const std::string path = *folder / "out";
      WriteText(path, "old");
      ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
      const Outcome outcome = WriteAsUser(option, path);
      EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
      ExpectWhole(option, path);
      const Owners owners = OwnersOf(path);
      EXPECT_EQ(owners.owner, c.owner);
      EXPECT_EQ(owners.group, c.group);
      EXPECT_EQ(ModeOf(path), c.mode);
      EXPECT_THAT(folder->Names(), testing::ElementsAre("out"));
    }
  }
}

// In a sticky folder anyone may write to, a link or a file of a third user
// is refused as the kernel refuses it to a plain open, root included; what
// the follower or the folder's owner owns is taken.
TEST_F(Outputs, ASharedStickyFolderRefusesWhatAPlainOpenThereRefuses) {
  if (geteuid() != 0) GTEST_SKIP() << "gives files to other users: needs root";
  const struct {
    const char* what;
    bool link;
    uid_t owner;
    bool refused;
  } cases[] = {
      {"a third user's link", true, kUser, true},
      {"the folder owner's link", true, kOther, false},
      {"the follower's own link", true, 0, false},
      {"a third user's file", false, kUser, true},
      {"the folder owner's file", false, kOther, false},
  };
  for (const char* option : kOutputs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(option) + ", " + c.what);
      auto shared = FolderOf(kOther, 01777);
      Folder own;
      const std::string precious = own / "precious";
      WriteText(precious, "old");
      const std::string path = *shared / "out";
      if (c.link) {
        fs::create_symlink(precious, path);
        ASSERT_EQ(lchown(path.c_str(), c.owner, c.owner), 0);
      } else {
        WriteText(path, "old");
        ASSERT_EQ(chown(path.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
      }
      const std::string written = c.link ? precious : path;
      const Outcome outcome = Write(option, path);
      if (c.refused) {
        EXPECT_EQ(outcome.exit_status, 73);
        EXPECT_THAT(outcome.err, testing::HasSubstr(std::strerror(EACCES)));
        EXPECT_EQ(ReadFile(written), "old");
      } else {
        EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
        ExpectWhole(option, written);
      }
      EXPECT_THAT(shared->Names(), testing::ElementsAre("out"));
    }
  }
}

// An output that fails (its reader gone, a full disk) ends the run after
// the tick it failed at, status 73, instead of spending a run's worth of
// ticks measuring for nothing; the other outputs are written whole and say
// how soon: a row or a frame a million ticks, of a run of two thousand
// million. A pipe is told each row as it comes, so that at the run's own
// pace its reader gone is found at once. A failed file leaves the old one as
// it was.
TEST_F(Outputs, AnOutputThatFailsEndsTheRunAndTheOthersAreWritten) {
  const Folder folder;
  const std::string tmpfs = folder / "small";
  fs::create_directory(tmpfs);
  const std::vector<std::string> run = {"--display", "none", "--ticks", "2000000000"};
  const std::vector<std::string> stats_fail = {
      "--stats-every", "1", "--record", folder / "run.gif", "--record-every", "1000000"};
  // A disk of 16 KB, mounted where only this run sees it.
  const std::vector<std::string> on_small_disk = {
      "/usr/bin/unshare",
      "--mount",
      geteuid() == 0 ? "--propagation=private" : "--map-root-user",
      "/bin/sh",
      "-c",
      "mount -t tmpfs -o size=16k tmpfs \"$0\" && echo old >\"$0\"/run.csv && \"$@\"; "
      "status=$?; ls -A \"$0\"; cat \"$0\"/run.csv; exit $status",
      tmpfs};
  const RunOptions headless = Headless();
  RunOptions closed_pipe = Headless();
  closed_pipe.stdout_to_closed_pipe = true;
  const std::string kReport = "pocet nakladu: [0-9]+<\r\n";
  const struct {
    const char* what;
    std::vector<std::string> before;  // a command the run is given to
    std::vector<std::string> failing;
    std::vector<std::string> others;  // besides the snapshot
    const RunOptions& options;
    std::string out, err;  // a pattern, and the first line of standard error
  } cases[] = {
      {"a closed pipe",
       {},
       {"--delay", "0", "--stats", "/dev/stdout"},
       stats_fail,
       closed_pipe,
       "",
       "colony: cannot write stats /dev/stdout: Broken pipe"},
      {"a closed pipe at the run's own pace",
       {},
       {"--stats", "/dev/stdout"},
       stats_fail,
       closed_pipe,
       "",
       "colony: cannot write stats /dev/stdout: Broken pipe"},
      {"a full device",
       {},
       {"--delay", "0", "--stats", "/dev/full"},
       stats_fail,
       headless,
       kReport,
       "colony: cannot write stats /dev/full: No space left on device"},
      {"a full disk",
       on_small_disk,
       {"--delay", "0", "--stats", tmpfs + "/run.csv"},
       stats_fail,
       headless,
       kReport + "run.csv\nold\n",
       "colony: cannot write stats " + tmpfs + "/run.csv: No space left on device"},
      {"a recording on a full device",
       {},
       {"--delay", "0", "--record", "/dev/full", "--record-every", "1"},
       {"--stats", folder / "run.csv", "--stats-every", "1000000"},
       headless,
       kReport,
       "colony: cannot write recording /dev/full: No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"run.csv", "run.gif", "run.png"}) fs::remove(folder / name);
    std::vector<std::string> args = c.before;
    args.push_back(ColonyBinary());
    for (const auto* part : {&run, &c.failing, &c.others})
      args.insert(args.end(), part->begin(), part->end());
    args.insert(args.end(), {"--snapshot", folder / "run.png"});
    const std::string program = args.front();
    args.erase(args.begin());
    const Outcome outcome = testing_support::RunProgram(program, args, c.options);
    EXPECT_EQ(outcome.signal, 0) << "it did not end in time";
    EXPECT_EQ(outcome.exit_status, 73);
    EXPECT_THAT(outcome.out, testing::MatchesRegex(c.out));
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), c.err);
    ExpectWhole("--snapshot", folder / "run.png");
    if (std::find(c.others.begin(), c.others.end(), "--record") != c.others.end()) {
      ExpectWhole("--record", folder / "run.gif");
      EXPECT_LE(testing_support::ReadGif(folder / "run.gif").frames.size(), 3u);
    } else {
      ExpectWhole("--stats", folder / "run.csv");
      const std::string csv = ReadFile(folder / "run.csv");
      EXPECT_LE(std::count(csv.begin(), csv.end(), '\n'), 4);
    }
  }
}

// However little memory there is, the run ends as the run-time library
// ends it: it cannot start, or it runs, or it stops with the run-time error;
// never with the library's own abort.
TEST_F(Outputs, UnderAnyLimitOfMemoryTheRunEndsWithTheRuntimeErrorOrRuns) {
#ifdef COLONY_SANITIZED
  GTEST_SKIP() << "the sanitizers need more address space than any limit here leaves";
#endif
  int runtime_errors = 0;
  for (rlim_t kilobytes = 6000; kilobytes <= 12000; kilobytes += 100) {
    SCOPED_TRACE(std::to_string(kilobytes) + " KB");
    const Outcome outcome = testing_support::RunInChild(
        [kilobytes] {
          const rlimit limit{kilobytes * 1024, kilobytes * 1024};
          setrlimit(RLIMIT_AS, &limit);
          const std::string binary = ColonyBinary();
          execl(binary.c_str(), binary.c_str(), "--display", "none", "--ticks", "3", "--delay", "0",
                "--carriers", "10000", "--loads", "50000", "--stats", "/dev/null", "--record",
                "/dev/null", static_cast<char*>(nullptr));
          _exit(127);
        },
        Headless());
    if (outcome.exit_status == 127) continue;  // the loader could not map the libraries
    if (outcome.exit_status == 203) {
      EXPECT_THAT(outcome.out,
                  testing::MatchesRegex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"));
      ++runtime_errors;
      continue;
    }
    EXPECT_EQ(outcome.exit_status, 0) << "signal " << outcome.signal << ": " << outcome.err;
    EXPECT_THAT(outcome.out, testing::MatchesRegex("pocet nakladu: [0-9]+<\r\n"));
  }
  EXPECT_GT(runtime_errors, 0) << "no limit ran out of memory";
}

}  // namespace
