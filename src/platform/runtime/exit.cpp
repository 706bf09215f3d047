#include "platform/runtime/exit.h"

#include <algorithm>

namespace platform {
namespace {

std::vector<std::string> deferred_messages;
int deferred_status = 0;
std::vector<ExitWork> exit_work;

}  // namespace

void DeferFailure(std::string message, int status) {
  deferred_messages.push_back(std::move(message));
  if (deferred_status == 0) deferred_status = status;
}

const std::vector<std::string>& DeferredMessages() {
  return deferred_messages;
}

int DeferredStatus() {
  return deferred_status;
}

void AtExit(ExitWork work) {
  if (std::find(exit_work.begin(), exit_work.end(), work) == exit_work.end())
    exit_work.push_back(work);
}

void RunExitWork() {
  // Taken first: work that ends the program again finds nothing left to do.
  const std::vector<ExitWork> work = std::move(exit_work);
  exit_work.clear();
  for (auto it = work.rbegin(); it != work.rend(); ++it) (*it)();
}

}  // namespace platform
