// The multiplayer shim of the official-event chain, where race control meets the packet layer:
// every local event that passes it also goes to the other players as a reliable-stream
// message, every local affirmation is kept for the next packets, and what the packet layer
// receives (events, affirmations, departures) goes to the merger beneath it. The packet layer
// reaches it only through IMultiReliableClient, which the shim registers while it exists.
#pragma once

#include <cstdint>

#include "core/bstream.h"
#include "core/rstream.h"
#include "race/received-events.h"

class IOfficialEventGenerator;
class IResultStreams;

// Operations in the order of the interface's slots. Every reader over received data is safe to
// hand in whatever it holds: what cannot be read or does not fit is dropped.
class IMultiReliableClient {
 public:
  // Reliable messages that begin with 0xFF are not official events: the fallback receives the
  // bytes after that first one.
  using UnrecognizedFn = void (*)(const uint8_t* data, int length);

  // A reliable section and the acknowledgement after it. False when the section was malformed
  // and the acknowledgement therefore not read.
  virtual bool IMRC_ReadReliableSection(ByteReader& rs, UnrecognizedFn fallback) = 0;
  // The section of waiting messages that fits the writer, then this side's acknowledgement.
  virtual void IMRC_WriteReliableSection(ByteWriter& ws) = 0;
  // The car's affirmation in a packet of another player. False when the bits end early.
  virtual bool IMRC_DecodeAffirmation(int packet_tick, int car, ReadStream& rs) = 0;
  virtual void IMRC_EncodeAffirmation(int packet_tick, int car, WriteStream& ws) = 0;
  virtual void IMRC_NotifyOwnerDisconnected(int tick, int car) = 0;
  // The reliable writer refused a message since the shim was made.
  virtual bool IMRC_HasOverflowed() const = 0;

 protected:
  ~IMultiReliableClient() = default;
};

// Allocated as "multi-oeg" around `inner`, which it owns; `streams` are the merger's beneath,
// `round` the round the chain starts in.
IOfficialEventGenerator* MakeMultiShimOEG(IOfficialEventGenerator* inner,
                                          const IResultStreams* streams,
                                          const RemoteCarRules& rules, uint8_t round);
