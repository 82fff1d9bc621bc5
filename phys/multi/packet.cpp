#include "multi/packet.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "multi/ndriver.h"
#include "race/oeg-multi.h"
#include "sim/phystask.h"
#include "vehicle/car.h"
#include "vehicle/localcar.h"

PacketEncoder::PacketEncoder() : m_cars("PacketEncoder/m_cars") {
  for (int number = 0; number < MAX_CARS; ++number) {
    Car* car = FindCar(number);
    if (car == nullptr) break;
    const int kind = car->GetEntry().GetKind();
    if (kind != PLAYER_CAR && kind != AI_CAR) continue;
    LocalCar* lc = AsLocalCar(car);
    BG_ASSERT_TEXT(lc != nullptr, "lc != NULL");
    m_cars.Add(lc);
  }
}

void PacketEncoder::Write(int tick, WriteStream& ws, IMultiReliableClient* client, bool full) {
  for (int i = 0; i < m_cars.Count(); ++i) {
    client->IMRC_EncodeAffirmation(tick, m_cars[i]->GetNumber(), ws);
    if (full) NetDriverWriteState(m_cars[i], ws);
  }
}

bool EndpointDecoder::Read(ReadStream& rs, int packet_tick, IMultiReliableClient* client,
                           bool full) {
  for (int i = 0; i < m_cars.Count(); ++i) {
    if (!client->IMRC_DecodeAffirmation(packet_tick, m_cars[i]->GetNumber(), rs)) return false;
    if (full && !NetDriverReadState(m_cars[i], packet_tick, rs)) return false;
  }
  return true;
}

bool EndpointDecoder::Disconnect(int tick, IMultiReliableClient* client) {
  if (!m_present) return false;
  m_present = false;
  for (int i = 0; i < m_cars.Count(); ++i) {
    NetDriverDisconnect(m_cars[i]);
    client->IMRC_NotifyOwnerDisconnected(tick, m_cars[i]->GetNumber());
  }
  return true;
}

void EndpointDecoder::ParkIfGone() {
  if (m_present) return;
  for (int i = 0; i < m_cars.Count(); ++i) NetDriverDisconnect(m_cars[i]);
}

PacketDecoder::PacketDecoder() {
  for (int number = 0; number < MAX_CARS; ++number) {
    Car* car = FindCar(number);
    if (car == nullptr) break;
    if (car->GetEntry().GetKind() != NETWORK_CAR) continue;
    const int mpidx = NetDriverGetMPIdx(number);
    if (mpidx == -1) continue;
    BG_ASSERT_TEXT(mpidx >= 0 && mpidx < MAX_ENDPOINTS, "mpidx >= 0 && mpidx < ARRAY_N(m_pd)");
    if (m_pd[mpidx] == nullptr) {
      m_pd[mpidx] = new ("pkdecode", NewTag{}) EndpointDecoder();
      ++m_count;
    }
    m_pd[mpidx]->AddCar(car);
  }
}

PacketDecoder::~PacketDecoder() {
  for (EndpointDecoder*& endpoint : m_pd) SafeDelete(endpoint);
}

EndpointDecoder* PacketDecoder::Find(int mpidx) const {
  return mpidx >= 0 && mpidx < MAX_ENDPOINTS ? m_pd[mpidx] : nullptr;
}

bool PacketDecoder::IsPresent(int mpidx) const { return Find(mpidx) != nullptr; }

bool PacketDecoder::DisconnectEndpoint(int mpidx, int tick, IMultiReliableClient* client) {
  EndpointDecoder* endpoint = Find(mpidx);
  if (endpoint == nullptr) return false;
  if (endpoint->Disconnect(tick, client)) --m_count;
  return true;
}

// With the connection gone every other player is gone: each counts as departed.
void PacketDecoder::DisconnectAll(int tick, IMultiReliableClient* client) {
  for (EndpointDecoder* endpoint : m_pd)
    if (endpoint != nullptr && endpoint->Disconnect(tick, client)) --m_count;
}

void PacketDecoder::ParkIfGone() {
  for (EndpointDecoder* endpoint : m_pd)
    if (endpoint != nullptr) endpoint->ParkIfGone();
}
