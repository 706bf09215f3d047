/*
 * Keeps one copy of the facts; each telling overwrites the whole of it.
 */
#include "platform/runtime/colony_facts.h"

namespace platform {
namespace {

ColonyFacts told;

}  // namespace

const ColonyFacts& ColonyTold() {
  return told;
}

}  // namespace platform

void platform::TellColonyFacts(const ColonyFacts& facts) {
  told = facts;
}
