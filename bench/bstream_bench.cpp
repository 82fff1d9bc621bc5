// One multiplayer packet's worth of mixed-width fields written and read back through the bit
// streams: the cost of packing and unpacking every packet.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/bstream.h"

namespace {

constexpr uint64_t PACKET_BYTES = 1400;
constexpr unsigned FIELD_WIDTHS[] = {1, 3, 5, 8, 12, 16, 31};
// Each round: the widths above plus a typed u32 and a float.
constexpr unsigned ROUND_BITS = 1 + 3 + 5 + 8 + 12 + 16 + 31 + 32 + 32;
constexpr unsigned ROUNDS = PACKET_BYTES * 8 / ROUND_BITS;

void BM_PacketWriteRead(benchmark::State& state) {
  uint8_t packet[PACKET_BYTES];
  for (auto _ : state) {
    WriteStream ws(packet, sizeof packet);
    for (unsigned r = 0; r < ROUNDS; ++r) {
      for (unsigned width : FIELD_WIDTHS) ws.WriteBits(r & ((1u << width) - 1), width, "bench");
      ws.Write<uint32_t>(r * 2654435761u);
      ws.Write<float>(static_cast<float>(r) * 0.25f);
    }
    const uint64_t length = ws.Length();

    ReadStream rs(packet, length);
    uint32_t sum = 0;
    for (unsigned r = 0; r < ROUNDS; ++r) {
      for (unsigned width : FIELD_WIDTHS) sum += rs.ReadBits(width);
      sum += rs.Read<uint32_t>();
      sum += static_cast<uint32_t>(rs.Read<float>());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * PACKET_BYTES);
}
BENCHMARK(BM_PacketWriteRead);

}  // namespace
