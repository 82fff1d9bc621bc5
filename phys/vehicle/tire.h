// The tyre model: the pool of tyre records that the wheels share, keyed by what they load,
// counted by the wheels that hold them. The physics task begins the module before any car
// exists and ends it after every car is gone.
#pragma once

void TireModuleBegin();
void TireModuleEnd();
