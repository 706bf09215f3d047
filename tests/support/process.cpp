/*
 * Forks children with redirected standard streams and gathers how they ended and what they wrote.
 * Start forks, SetUpChild prepares the child, and Wait reaps it and reads the files; Run joins
 * these steps, while RunningProgram separates them so that a test can act in between. Output goes
 * to temporary files by default, not pipes, so a child that writes a lot does not block while the
 * parent sits in waitpid.
 */
#include "process.h"

#include "wait_until.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace testing_support {
namespace {

std::string ReadAll(std::FILE* file) {
  std::string text;
  // Parent and child share one file offset after the fork, so it stands where the child stopped
  // writing. The file is closed below, so it can be read just once.
  std::rewind(file);
  char buffer[4096];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  std::fclose(file);
  return text;
}

// In the child: standard streams from temporary files, then the environment.
void SetUpChild(const RunOptions& options, std::FILE* input, std::FILE* out, std::FILE* err) {
  dup2(options.input_fd >= 0 ? options.input_fd : fileno(input), STDIN_FILENO);
  if (options.stdout_to_closed_pipe) {
    int ends[2];
    if (pipe(ends) != 0) _exit(126);
    // With the read end closed nobody can read the pipe, so a write raises SIGPIPE, or fails with
    // EPIPE if that is ignored.
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
  } else if (options.close_stdout) {
    close(STDOUT_FILENO);
  } else if (!options.stdout_path.empty()) {
    // Opened without O_CREAT, so the path must already exist; otherwise the child ends with 126.
    const int fd = open(options.stdout_path.c_str(), O_WRONLY);
    if (fd < 0) _exit(126);
    dup2(fd, STDOUT_FILENO);
  } else {
    dup2(fileno(out), STDOUT_FILENO);
  }
  dup2(fileno(err), STDERR_FILENO);
  for (const auto& [name, value] : options.env) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  // Comes after stdout_path is opened, so a relative stdout_path refers to the test's directory,
  // while a relative program path is resolved from cwd.
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  // A pending alarm survives execv. An overrunning child that leaves SIGALRM alone is ended by it,
  // which shows in Outcome::signal; 0 sets no limit.
  alarm(options.timeout_seconds);
}

struct Started {
  pid_t pid;
  std::FILE* files[3];  // input, out, err
};

Started Start(const std::function<void()>& in_child, const RunOptions& options) {
  std::FILE* input = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (!input || !out || !err) throw std::runtime_error("no temporary files");
  std::fwrite(options.input.data(), 1, options.input.size(), input);
  // The input must be in the file, with the offset back at 0, before the child inherits the
  // descriptor.
  std::fflush(input);
  std::rewind(input);
  // Text still buffered at the fork would be copied into the child and could be written twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    SetUpChild(options, input, out, err);
    in_child();
    // Leaves without running exit handlers or flushing the stdio buffers copied from the test.
    _exit(0);
  }
  return {child, {input, out, err}};
}

Outcome Wait(pid_t pid, std::FILE* const files[3]) {
  int status = 0;
  // A signal handler can interrupt waitpid, so it is tried again. The pid must be a child that has
  // not been reaped yet.
  while (waitpid(pid, &status, 0) < 0) {
  }
  std::fclose(files[0]);
  Outcome outcome;
  // One of the two is filled in: a normal exit leaves signal at 0, and a fatal signal leaves
  // exit_status at -1.
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.out = ReadAll(files[1]);
  outcome.err = ReadAll(files[2]);
  return outcome;
}

Outcome Run(const std::function<void()>& in_child, const RunOptions& options) {
  const Started started = Start(in_child, options);
  return Wait(started.pid, started.files);
}

std::function<void()> Exec(const std::string& path, const std::vector<std::string>& args) {
  // Captures copies, so argv points at strings that live until execv replaces the process.
  return [path, args] {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // Reached only when execv fails; 127 is what a shell reports for a command it cannot find.
    _exit(127);
  };
}

}  // namespace

Outcome RunInChild(const std::function<void()>& body, const RunOptions& options) {
  return Run(
      [&] {
        body();
        // Start ends the child with _exit, which would drop whatever body left in the stdio
        // buffers.
        std::fflush(nullptr);
      },
      options);
}

Outcome RunProgram(const std::string& path, const std::vector<std::string>& args,
                   const RunOptions& options) {
  return Run(Exec(path, args), options);
}

RunningProgram::RunningProgram(const std::string& path, const std::vector<std::string>& args,
                               const RunOptions& options) {
  const Started started = Start(Exec(path, args), options);
  pid_ = started.pid;
  for (int i = 0; i < 3; ++i) files_[i] = started.files[i];
}

RunningProgram::~RunningProgram() {
  // A program nobody waited for is killed, then reaped through Wait, which also closes its files.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

void RunningProgram::Signal(int signal_number) {
  kill(pid_, signal_number);
}

bool RunningProgram::WaitUntilCatching(int signal_number, int timeout_ms) {
  const std::string status_path = "/proc/" + std::to_string(pid_) + "/status";
  return WaitUntil(
      [&] {
        std::istringstream status(ReadFile(status_path));
        for (std::string line; std::getline(status, line);) {
          if (line.rfind("SigCgt:", 0) != 0) continue;
          // SigCgt is a hexadecimal mask in which signal n has bit n - 1: SIGTERM, 15, is bit 14,
          // or 0x4000.
          const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
          return (caught >> (signal_number - 1) & 1) != 0;
        }
        return false;
      },
      timeout_ms, 10);
}

Outcome RunningProgram::Wait() {
  std::FILE* files[3] = {static_cast<std::FILE*>(files_[0]), static_cast<std::FILE*>(files_[1]),
                         static_cast<std::FILE*>(files_[2])};
  const Outcome outcome = testing_support::Wait(pid_, files);
  // Marks the program as reaped, so the destructor neither signals that pid nor closes the files
  // again.
  pid_ = -1;
  return outcome;
}

RunOptions Headless(RunOptions options) {
  options.env["DISPLAY"] = std::nullopt;
  options.env["WAYLAND_DISPLAY"] = std::nullopt;
  return options;
}

std::string ColonyBinary() {
  return COLONY_BINARY;
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened yields an empty string, not an error.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string CommandOutput(const std::string& command) {
  std::string text;
  // Only standard output is captured; the exit status is dropped, and a failed popen gives an
  // empty string.
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, count);
    pclose(pipe);
  }
  return text;
}

}  // namespace testing_support
