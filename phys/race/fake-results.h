// The rest of a session made up at post-race: FakeLapGenerator gives, again and again, the next
// car to reach the start/finish line at its own lap time, so that the race director can run
// the still-running computer cars on through its ordinary lap handling until every car has
// finished. Built on the stack of NDeity::FakeResults; allocates nothing.
#pragma once

#include "core/fptime.h"
#include "core/sarray.h"
#include "race/rd.h"

struct FakeLap {
  int car;
  FixedPointTime time;   // of the crossing
};

class FakeLapGenerator {
 public:
  FakeLapGenerator(int start_tick, int segment_cnt, DeityLapTimeSource lap_time);

  // A car whose last crossing entered `segment` at last_cross and whose latest line crossing
  // was at lap_line: its next crossing at lap pace, never before the start tick and never
  // making a lap shorter than its lap time.
  void AddCar(int car, int segment, FixedPointTime lap_line, FixedPointTime last_cross);
  // Queues the cars added, earliest crossing first (ties by car number).
  void Prepare();
  bool CanGenerateLaps() const { return m_head >= 0; }
  int Count() const { return m_car.Count(); }
  // The earliest crossing; that car's next one is a lap later.
  FakeLap NextLap();

 private:
  struct Entry {
    int next;   // in m_queue, -1 at the tail
    int prev;   // -1 at the head
    int car;
    FixedPointTime next_cross;
  };
  static bool IsBefore(const Entry& a, const Entry& b);
  static int CompareEntries(const void* a, const void* b);
  void Unlink(int idx);
  void InsertAfter(int idx, int after);   // after -1: at the head
  void PushBack(int idx);

  int m_start_tick;
  int m_segment_cnt;
  DeityLapTimeSource m_lap_time;
  SimpleArray<Entry, DEITY_MAX_CARS> m_car;
  int m_head = -1;
  int m_tail = -1;
};
