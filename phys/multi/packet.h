// The multiplayer packet's car data: the encoder that writes this machine's racing cars (their
// affirmations and, in a full packet, their states) and the decoder that reads each other
// player's car data into that player's network cars. Both are built once by MultiBegin from
// the cars present and deleted by MultiEnd; the decoder also keeps which players have left.
#pragma once

#include <cstdint>

#include "core/bstream.h"
#include "core/capacity.h"
#include "core/sarray.h"

class Car;
class IMultiReliableClient;

constexpr int MAX_ENDPOINTS = 256;

class PacketEncoder {
 public:
  // Every car of this machine that races (player and computer cars), in car-number order.
  PacketEncoder();
  void Write(int tick, WriteStream& ws, IMultiReliableClient* client, bool full);
  int GetCarCount() const { return m_cars.Count(); }

 private:
  SimpleArray<Car*, MAX_CARS> m_cars;
};

// One other player's cars, in car-number order: the order the player's encoder writes them.
class EndpointDecoder {
 public:
  EndpointDecoder() : m_cars("EndpointDecoder/m_cars") {}
  void AddCar(Car* car) { m_cars.Add(car); }
  // False when the data ends before every car's part has been read.
  bool Read(ReadStream& rs, int packet_tick, IMultiReliableClient* client, bool full);
  // False when the player had left already.
  bool Disconnect(int tick, IMultiReliableClient* client);
  void ParkIfGone();
  bool IsConnected() const { return m_present; }

 private:
  SimpleArray<Car*, MAX_CARS> m_cars;
  bool m_present = true;
};

class PacketDecoder {
 public:
  // An endpoint for each owner of the network cars present.
  PacketDecoder();
  ~PacketDecoder();
  PacketDecoder(const PacketDecoder&) = delete;
  PacketDecoder& operator=(const PacketDecoder&) = delete;

  bool IsPresent(int mpidx) const;
  // Null for an index without an endpoint (any index is safe to ask).
  EndpointDecoder* Find(int mpidx) const;
  // False, nothing changed, when no endpoint has the index.
  bool DisconnectEndpoint(int mpidx, int tick, IMultiReliableClient* client);
  void DisconnectAll(int tick, IMultiReliableClient* client);
  void ParkIfGone();
  int GetCount() const { return m_count; }

 private:
  EndpointDecoder* m_pd[MAX_ENDPOINTS] = {};
  int m_count = 0;   // endpoints counted as present
};
