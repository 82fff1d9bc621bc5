// The values of the data files that the host can judge, checked before the library starts:
// the track file's "AI" and "Physics" tables, and the value files of the field's car kinds.
// Every number must be finite as the 32-bit float the library reads, and values whose range
// is plain (speeds, counts, masses, moments, sizes) must lie in it. A file or table that is
// not there is left to the library to ask for; the runner names it then.
#pragma once

#include "host/racesim/plan.h"

namespace racesim {

// False, with every problem on stderr naming its file, table and key, when a value is refused.
bool CheckData(const RacePlan& plan);

}  // namespace racesim
