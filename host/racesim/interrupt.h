// Ctrl-C during a race: the first SIGINT is only noted, so that the runner can end the tick,
// write what ran and exit 130; a second one ends racesim at once, as SIGINT does by default.
#pragma once

namespace racesim {

void CatchInterrupts();
bool Interrupted();

}  // namespace racesim
