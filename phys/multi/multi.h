// The multiplayer exchange: the packet encoder and decoder that carry the local cars' states
// and the reliable stream to the other players, and the network cars that stand for the other
// players' cars, each driven by a NetDriver. Begun after every object exists, restarted at
// every restart, ended at the world's shutdown.
#pragma once

#include <cstdint>

#include "drivers/driver.h"
#include "vehicle/localcar.h"

class IMultiReliableClient;

// The driver of a network car: keeps the endpoint index of the player who owns the car.
class NetDriver : public NullDriver {
 public:
  void Init(Car* car, const CarData* data) override;
  int GetMPIdx() const { return m_mpidx; }

 private:
  int32_t m_mpidx = -1;
};

// Asserts that car 0 exists.
void MultiBegin();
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
