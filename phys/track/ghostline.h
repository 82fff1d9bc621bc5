// The ghost-line resource: the track line made from the host's recorded driving line, one
// allocation shared by every tracker that loads it and freed with the last of them.
#pragma once

struct IdealLineRes;

// The shared ghost line, with one more reference; null when there is no usable line (the
// tracker then takes the built centerline).
IdealLineRes* GetGhostLineRes();
// One reference less; the last frees the resource.
void ReleaseGhostLineRes();
