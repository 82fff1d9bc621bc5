// The multiplayer exchange: the packets that carry this machine's cars' states, their
// affirmations and the reliable stream of official events to the other players, the decoding
// of the other players' packets into their network cars, the departures of players, and the
// sync points the host keeps the machines' ticks in step by. Begun after every object exists,
// restarted at every restart, ended at the world's shutdown; the host moves the bytes.
#pragma once

#include <cstdint>

#include "vehicle/localcar.h"

class IMultiReliableClient;

// Asserts that car 0 exists; builds the encoder, the decoder, the sync point and the
// tick-error averager from the cars present.
void MultiBegin();
// After every car has been reset: the cars of players who left are parked again.
void MultiRestart();
void MultiEnd();
// Creator of the phob type PHOB_TYPE_NETWORK_CAR: a new, not yet initialised network car.
LocalCar* MultiCreateNetCar();
// True when the game options' session kind (word 4) is a multiplayer session.
bool MultiIsMultiplayer();
bool is_legal_mpidx(int mpidx);
// The multiplayer shim of the official-event chain, which the packets are filled from and
// received packets are handed to; none outside a multiplayer race.
void MultiSetReliableClient(IMultiReliableClient* client);
IMultiReliableClient* MultiGetReliableClient();
// One player's car data (sub-packet type mpidx). False when it is refused: another wire
// version, or data that ends before every car's part.
bool MultiReceiveCarData(int mpidx, const uint8_t* data, int length);
// A reliable message that is not an official event, without its first byte 0xFF: a departure.
void MultiOnUnrecognizedReliable(const uint8_t* data, int length);
