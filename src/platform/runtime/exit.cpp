/*
 * Keeps two lists for the program's end: failures to report later, and work to run at given
 * moments. AtExit registers work, and RunExitWork runs what is due at a moment, the latest
 * registered first.
 */
#include "platform/runtime/exit.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform {
namespace {

std::vector<std::string> deferred_messages;
int deferred_status = 0;
struct Entry {
  ExitWork work;
  unsigned moments;
};
std::vector<Entry> exit_work;

void RunProcessExitWork() {
  RunExitWork(kAtProcessExit);
}

}  // namespace

void DeferFailure(std::string message, int status) {
  deferred_messages.push_back(std::move(message));
  // The first nonzero status stays, while every message is kept.
  if (deferred_status == 0) deferred_status = status;
}

const std::vector<std::string>& DeferredMessages() {
  return deferred_messages;
}

int DeferredStatus() {
  return deferred_status;
}

void AtExit(ExitWork work, unsigned moments) {
  const auto same = [work](const Entry& entry) { return entry.work == work; };
  const auto found = std::find_if(exit_work.begin(), exit_work.end(), same);
  if (found != exit_work.end())
    found->moments |= moments;
  else
    exit_work.push_back({work, moments});
  // The process's own exit runs its part of the list, whoever ends it.
  static bool hooked = false;
  // The flag is touched only when process exit is among the moments, so the hook is installed
  // once, at the first such request.
  if ((moments & kAtProcessExit) != 0 && !std::exchange(hooked, true))
    std::atexit(RunProcessExitWork);
}

void RunExitWork(ExitMoment moment) {
  // Taken first, but for the text's, which is done again each time.
  std::vector<ExitWork> due;
  for (auto it = exit_work.rbegin(); it != exit_work.rend(); ++it) {
    if ((it->moments & moment) == 0) continue;
    due.push_back(it->work);
    // Cleared before any work runs, so work that leads back here for the same moment is not
    // started twice.
    if (moment != kBeforeText) it->moments &= ~unsigned{moment};
  }
  for (ExitWork work : due) work();
}

}  // namespace platform
