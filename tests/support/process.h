// Running code the way a user runs the program: in a process of its own, with
// its standard streams captured, so that exit paths and static state are real.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct Outcome {
  int exit_status = -1;  // when it exited
  int signal = 0;        // when a signal ended it
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string input;  // bytes waiting on standard input
  int input_fd = -1;  // standard input from this descriptor instead (a pipe, say)
  std::map<std::string, std::optional<std::string>> env;  // set, or unset with nullopt
  std::string stdout_path;                                // write standard output here instead
  bool close_stdout = false;
  bool stdout_to_closed_pipe = false;  // a reader that has gone away
  unsigned timeout_seconds = 120;
  std::string cwd;  // run there instead of the test's directory
};

// Runs body in a forked child; it ends the child itself or returns.
Outcome RunInChild(const std::function<void()>& body, const RunOptions& options = {});

// Runs the program at path with args.
Outcome RunProgram(const std::string& path, const std::vector<std::string>& args,
                   const RunOptions& options = {});

// The same, started in the background: signal it, then wait for it.
class RunningProgram {
 public:
  RunningProgram(const std::string& path, const std::vector<std::string>& args,
                 const RunOptions& options = {});
  ~RunningProgram();
  void Signal(int signal_number);
  Outcome Wait();

  // Waits until the program has a handler for the signal; false on time-out.
  bool WaitUntilCatching(int signal_number, int timeout_ms = 20'000);

  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  void* files_[3] = {};
};

// The built colony program.
std::string ColonyBinary();

// options with no graphical display to reach; with the temporary files as its
// streams, the program has no terminal either.
RunOptions Headless(RunOptions options = {});

std::string ReadFile(const std::string& path);

// What a shell command writes on its standard output.
std::string CommandOutput(const std::string& command);

}  // namespace testing_support
