// The proximity table: for every pair of the race's cars, where each stands relative to the
// other in track coordinates (x lateral, y along the track), how fast they close, whether they
// run side by side, whether each matters to the other and when they would touch; and per car
// its pairs in order of distance and of interest. One table for the library (g_proxer): the
// AI manager creates it at its begin, relinks it at every restart, refreshes it each tick (or
// from the world during replay playback) and destroys it at its end. The drivers, the car
// step, drafting, the spotter and the viewport query read it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math.h"

// The car length used for spacing: side by side and contact.
constexpr float CAR_LENGTH = 5.334f;   // m

// One unordered pair of objects; side a is the lower object number.
struct ProxerDelta {
  struct Side {
    bool interesting;   // the other car matters to this side's car
    int32_t idx;        // this side's object number
  };

  bool check;           // the two cars run side by side
  float contact_time;   // s; NO_CONTACT_TIME, or NEAR_CONTACT_TIME when near but not closing
  Side a;
  Side b;
  float dist_sqr;       // m^2, of dl
  Vec2 dl;              // m, b minus a: x lateral, y along the track (wrapped)
  Vec2 dv;              // m/s, b minus a: lateral, along the track

  static constexpr float NO_CONTACT_TIME = 123.0f;    // s
  static constexpr float NEAR_CONTACT_TIME = 8.0f;    // s
  static constexpr float CLOSE_AHEAD_GAP = 10.0f;     // m

  ProxerDelta();

  // Seen from my_obj (one of the pair): the other car minus my_obj.
  Vec2 GetDl(int my_obj) const;
  Vec2 GetDv(int my_obj) const;
  // b minus a, whoever asks.
  const Vec2& GetRawDv() const { return dv; }
  int GetOther(int my_obj) const;
  bool IsInteresting(int my_obj) const;
  bool IsCheck() const { return check; }
  // m, positive when the other car is ahead of my_obj.
  float GetLonGap(int my_obj) const { return GetDl(my_obj).y; }
  // The other car is ahead and within CLOSE_AHEAD_GAP.
  bool IsCloseAhead(int my_obj) const;
  // Only for pairs that are not side by side.
  float GetContactTime() const;

 private:
  void CheckMember(int my_obj) const;
};

// One object's record in the table; its three lists of n pair pointers follow it in memory.
// pair[k] is the pair with object k (null at the own index); by_dist and by_interest hold the
// same pointers, sorted on request.
struct ProxerObjInfo {
  Vec2 pos;            // m: x lateral across the track, y along the track
  Vec2 vel;            // m/s: x lateral, y along the line
  float lon_accel;     // m/s^2, smoothed
  uint8_t path_flags;  // the current segment's ILSEG_* bits

  ProxerDelta** pair() { return reinterpret_cast<ProxerDelta**>(this + 1); }
  ProxerDelta** by_dist(int n) { return pair() + n; }
  ProxerDelta** by_interest(int n) { return pair() + 2 * n; }
};
static_assert(sizeof(ProxerObjInfo) % alignof(ProxerDelta*) == 0,
              "the pointer lists follow the record");

class Proxer {
 public:
  using Comparator = int (Proxer::*)(const ProxerDelta*, const ProxerDelta*) const;

  // n objects (car numbers 0..n-1), over the track loop of a centerline measured here.
  explicit Proxer(int objs);
  // n objects over a track loop of known length (m).
  Proxer(int objs, float track_length);
  ~Proxer();
  Proxer(const Proxer&) = delete;
  Proxer& operator=(const Proxer&) = delete;

  static Proxer* GetGlobal();

  bool Ok() const { return dtab != nullptr && tab != nullptr; }
  // Pairs back into dtab order, lists back into object order; positions stay.
  void Relink();
  // The object follows its car's race-control line tracker (each tick).
  void UpdateObj(int obj);
  // As UpdateObj, then the object stands still (a car placed afresh).
  void ResetObj(int obj);
  // Recomputes every pair from the object records (each tick, after the objects).
  void UpdateDeltas();
  // Refills the objects and pairs from the cars' world frames (replay playback).
  void UpdateWorld();
  // Sorts obj's lists by distance and by interest; call before reading them.
  void SortFor(int obj);

  int edges() const { return max_objs * (max_objs - 1) / 2; }
  int GetObjectCount() const { return max_objs; }
  float GetTrackLength() const { return track_len; }   // m

  // No range check.
  ProxerObjInfo* GetObjInfo(int obj) {
    return reinterpret_cast<ProxerObjInfo*>(tab + static_cast<size_t>(obj) * objinfosize);
  }
  const Vec2& GetObjPos(int obj) { return GetObjInfo(obj)->pos; }
  const Vec2& GetObjVel(int obj) { return GetObjInfo(obj)->vel; }
  float GetObjLonAccel(int obj) { return GetObjInfo(obj)->lon_accel; }

  // The pair of obj with other; null when other is obj.
  ProxerDelta* GetPair(int obj, int other);
  // Entry n of obj's list by distance (0 the nearest once sorted); null for the own entry.
  ProxerDelta* GetNearestPair(int obj, int n);
  // Entry n of obj's list by interest.
  ProxerDelta* GetInterestingPair(int obj, int n);

  // Three-way comparators of the sorted lists; a null entry sorts last.
  int CompareDistance(const ProxerDelta* a, const ProxerDelta* b) const;
  // Read from the side of cur_sort_obj.
  int CompareInterest(const ProxerDelta* a, const ProxerDelta* b) const;
  // Bubble sort with shrinking bounds: quick on a list nearly in order from the tick before;
  // equal entries keep their order.
  void Sort(ProxerDelta** list, int n, Comparator compare, int obj);

 private:
  void CheckObj(int obj) const;

  int max_objs;              // n, at least 1
  int cur_sort_obj;          // the object whose list is being sorted
  ProxerDelta* dtab;         // edges() pairs, at least one record
  size_t objinfosize;        // bytes of one object record with its three lists
  unsigned char* tab;        // n object records, objinfosize apart
  float track_len;           // m, the track loop
};

// A pair seen from one of its cars, for the drivers.
struct ProxerView {
  ProxerDelta* p;
  Vec2 dl;             // m, the other car minus the viewing car
  Vec2 dv;             // m/s, the other car minus the viewing car
  bool interesting;    // the other car matters to the viewing car
  int other;           // the other car's object number

  ProxerView(ProxerDelta* pair, int my_obj);
  bool IsCheck() const { return p->IsCheck(); }
  float GetContactTime() const { return p->GetContactTime(); }
  // m: where the other car will be across the track when they touch.
  float OtherLatAtContact() const;
};

extern Proxer* g_proxer;

// n = the race's cars, less a trailing ghost car.
Proxer* ProxerCreate(int n);
void ProxerDestroy();
// Relinks every pair (every restart).
void ProxerReset();
void ProxerResetObj(int obj);
void ProxerUpdateObj(int obj);
void ProxerUpdateDeltas();
void ProxerUpdateWorld();
