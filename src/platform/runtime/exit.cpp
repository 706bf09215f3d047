#include "platform/runtime/exit.h"

namespace platform {
namespace {

std::vector<std::string> deferred_messages;
int deferred_status = 0;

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

}  // namespace platform
