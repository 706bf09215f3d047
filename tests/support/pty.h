// A real terminal for the program: a pseudo-terminal whose other end the test
// reads, types into, resizes and inspects with stty, as a terminal emulator does.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "process.h"

namespace testing_support {

class PtySession {
 public:
  PtySession(int columns, int rows);
  ~PtySession();

  // Starts path with args on the terminal, as its controlling terminal.
  void Start(const std::string& path, const std::vector<std::string>& args,
             const std::map<std::string, std::optional<std::string>>& env,
             const std::string& cwd = "");

  // Reads what the program wrote during the next ms milliseconds.
  void Read(int ms);
  const std::string& output() const { return output_; }

  // Reads until the output holds text, or timeout_ms have passed.
  bool ReadUntil(const std::string& text, int timeout_ms = 20'000);

  // Reads until done(output()) holds, or timeout_ms have passed.
  bool ReadUntilOutput(const std::function<bool(const std::string&)>& done,
                       int timeout_ms = 20'000);

  // Reads until the program is stopped; false on time-out.
  bool ReadUntilStopped(int timeout_ms = 20'000);

  // The program starts with SIGHUP ignored, as under nohup.
  void IgnoreHangUp() { ignore_hang_up_ = true; }

  // The terminal emulator goes away: its end of the terminal is closed.
  void CloseMaster();

  void Type(const std::string& keys);
  void Resize(int columns, int rows);
  void Signal(int signal_number);

  // Waits for the program to end, reading all the while.
  Outcome Wait(int timeout_ms = 20'000);

  // The terminal's settings as `stty -a` shows them.
  std::string Stty() const;
  // Changes them, as a shell does when it takes the terminal back.
  void SetStty(const std::string& settings) const;

  // Bytes typed but never read by anyone.
  int UnreadInput() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  int pid_ = -1;
  std::string slave_path_;
  std::string output_;
  bool ignore_hang_up_ = false;
};

}  // namespace testing_support
