#include "main/run_sequence.h"

#include "colony/colony_run.h"
#include "platform/console.h"
#include "platform/graph.h"

std::int16_t GraphDriver;
std::int16_t GraphMode;

void RunSequence() {
  // Driver 1 is CGA; mode 1 is its 320 x 200 four-colour mode, palette 1.
  // Whether the surface opened is not asked: the first pixel will tell.
  GraphDriver = 1;
  GraphMode = 1;
  InitGraph(GraphDriver, GraphMode, "");
  RunColony();
  CloseGraph();
  Write("pocet nakladu: ");
  Write(unsigned{LoadsCounted()});
  Write('<');
  WriteLn();
  Halt(0);
}
