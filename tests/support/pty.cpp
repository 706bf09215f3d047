/*
 * Runs a program on a pseudo-terminal while the test plays the terminal at the master end. The
 * constructor opens both ends, Start forks the program onto the slave, and Wait reaps it. Output
 * arrives only while one of the reading methods or Wait runs, and is appended to output_. The
 * searches look through all of output_, so text that came earlier counts as well.
 */
#include "pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace testing_support {

PtySession::PtySession(int columns, int rows) {
  // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  slave_path_ = ptsname(master_);
  // Held open so that the terminal outlives the program and can be inspected.
  slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
  // Set before Start, so the program finds the right size from its first query.
  Resize(columns, rows);
}

PtySession::~PtySession() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(slave_);
  if (master_ >= 0) close(master_);
}

void PtySession::CloseMaster() {
  close(master_);
  // Tells Read to sleep instead of polling, and the destructor not to close it again.
  master_ = -1;
  // The test's own copy would keep the terminal alive for the program.
  close(slave_);
  slave_ = -1;
}

void PtySession::Start(const std::string& path, const std::vector<std::string>& args,
                       const std::map<std::string, std::optional<std::string>>& env,
                       const std::string& cwd) {
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The parent returns at once; everything below runs in the child.
  if (pid_ != 0) return;
  // Only a session leader without a controlling terminal can take one, so setsid must precede
  // TIOCSCTTY. That terminal is what brings the program job control and hang-up signals.
  setsid();
  const int terminal = open(slave_path_.c_str(), O_RDWR);
  ioctl(terminal, TIOCSCTTY, 0);
  dup2(terminal, STDIN_FILENO);
  dup2(terminal, STDOUT_FILENO);
  dup2(terminal, STDERR_FILENO);
  // Drops the inherited copies of both ends. A master left open here would keep the terminal from
  // hanging up when the test closes its own.
  for (int fd = 3; fd < 256; ++fd) close(fd);
  // An ignored signal stays ignored across execv, whereas a handler would be reset.
  if (ignore_hang_up_) signal(SIGHUP, SIG_IGN);
  for (const auto& [name, value] : env) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
  _exit(127);
}

// Collects output for the full ms, even if some arrives early, so it also serves as a pause.
void PtySession::Read(int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return;
    if (master_ < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(left));
      return;
    }
    pollfd ready{master_, POLLIN, 0};
    // A time-out or an interrupted poll goes back to the deadline check.
    if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[65536];
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count > 0) output_.append(buffer, static_cast<std::size_t>(count));
  }
}

bool PtySession::ReadUntil(const std::string& text, int timeout_ms) {
  return ReadUntilOutput(
      [&](const std::string& output) { return output.find(text) != std::string::npos; },
      timeout_ms);
}

bool PtySession::ReadUntilOutput(const std::function<bool(const std::string&)>& done,
                                 int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Tested before any reading, so output already collected succeeds at once. The deadline is
  // looked at between reads of 20 ms and can be overrun by about that much.
  while (!done(output_)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Read(20);
  }
  return true;
}

bool PtySession::ReadUntilStopped(int timeout_ms) {
  // The state follows the command's name in parentheses: "T" when stopped.
  const auto stopped = [this] {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid_) + "/stat");
    // The name may itself contain parentheses, so the last one is sought: "7 (a) b) T 1" still
    // yields " T ".
    const auto end_of_name = stat.rfind(')');
    return end_of_name != std::string::npos && stat.compare(end_of_name + 1, 3, " T ") == 0;
  };
  // The output is ignored here, but reading it keeps the program from blocking on a full terminal
  // before it stops.
  return ReadUntilOutput([&](const std::string&) { return stopped(); }, timeout_ms);
}

void PtySession::Type(const std::string& keys) {
  (void)!write(master_, keys.data(), keys.size());
}

void PtySession::Resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // The kernel sends SIGWINCH to the terminal's foreground process group when the size changes.
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::Signal(int signal_number) {
  kill(pid_, signal_number);
}

Outcome PtySession::Wait(int timeout_ms) {
  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  // Polls instead of blocking, because a program with more output than the terminal buffers could
  // not finish unless Read kept draining it.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // A program past its time is killed and reaped, so the outcome then normally shows SIGKILL.
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    Read(20);
  }
  pid_ = -1;
  // Picks up what the program wrote just before it ended. Standard error shares the terminal, so
  // it is in out and err stays empty.
  Read(50);
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.out = output_;
  return outcome;
}

void PtySession::SetStty(const std::string& settings) const {
  // stty acts on its standard input, hence the redirection. The settings become part of a shell
  // command.
  CommandOutput("stty " + settings + " < " + slave_path_);
}

std::string PtySession::Stty() const {
  return CommandOutput("stty -a < " + slave_path_);
}

int PtySession::UnreadInput() const {
  int waiting = 0;
  // Asked at the slave end, where typed bytes wait until the program reads them.
  ioctl(slave_, FIONREAD, &waiting);
  return waiting;
}

}  // namespace testing_support
