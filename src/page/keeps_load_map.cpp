// In a page the steps keep no map of the loads: left out, the map's steps
// weigh nothing in the module (docs/figures.md).
#include "colony/load_map.h"

bool KeepsALoadMap() {
  return false;
}
