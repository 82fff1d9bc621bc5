// The logging shim of a car's local progress generator: one log line per report and flush,
// "RGEN(07):: 01234 " (car and tick) then the call, forwarded to the generator it wraps and
// owns. Stands between a car's repeat filter and its generator when its switch (in rgen) is on.
#pragma once

class ILocalProgressGenerator;

// Allocated as "ShimRGEN".
ILocalProgressGenerator* MakeVerboseShimRGEN(ILocalProgressGenerator* inner);
