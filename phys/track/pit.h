// The pit roads: one pit master per pit road of the track (at most MAX_PITS), each managing
// the lanes and stalls of its road and the cars on it. The AI manager begins and ends the
// module; the AI's tick updates it; every restart and the end of a skipped caution reset it.
#pragma once

void PitBegin();
void PitEnd();
void PitResetAll();
void PitUpdate();
