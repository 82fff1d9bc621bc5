// AI exceptions: stretches of the lap where the computer drivers use other line and traffic
// settings (how far they wander and push out, the usable width, walls to keep off, how far
// they look ahead, how many cars they take side by side). Loaded at the AI manager's begin
// from the optional value file "aiexcept.val" over defaults from the track's "AI" table;
// freed at its end. A driver asks for the record that covers its distance and blends to it.
#pragma once

// The eight blended values, in their fixed order.
struct AIExceptionValues {
  enum Index : int {
    MOVEOUT = 0,            // scale of the lateral wander
    PASSOUT = 1,            // scale of the traffic push
    WIDTH = 2,              // factor on the road's width
    PUSH_SENSITIVITY = 3,   // how near a followed car makes the driver push (car lengths)
    RIGHTWALL = 4,          // m kept off the right edge of the usable width
    LOOKAHEAD_F = 5,        // factor on the look-ahead time
    CHECKS = 6,             // side-by-side cars before the driver pairs off
    LEFTWALL = 7,           // m kept off the left edge
  };
  static constexpr int Count() { return 8; }

  float v[8];

  float& operator[](int idx);
  float operator[](int idx) const;
  // Every value Lerp (a, b, t).
  static AIExceptionValues Blend(const AIExceptionValues& a, const AIExceptionValues& b, float t);
};

// What a stretch asks for: the blend time into it and its values.
struct AIExceptionRecord {
  float on_t;   // s over which a driver blends into these values
  AIExceptionValues values;
};

// One stretch of the lap, a node of the exception list.
struct AIException {
  AIException* next;
  float on_lon;    // m along the lap
  float off_lon;   // m along the lap
  AIExceptionRecord record;

  // on_lon <= lon <= off_lon.
  bool ContainsLon(float lon) const { return lon >= on_lon && lon <= off_lon; }
};

// The default record from the "AI" table, then every exception of "aiexcept.val" when the
// file exists; a stretch past the lap's end is split in two.
void AILoadExceptions();
void AIFreeExceptions();
// The record of the last loaded stretch that covers lon (m), else the default record; a lon
// that is not a real number gives the default record.
const AIExceptionRecord* AIGetException(float lon);
const AIExceptionRecord* AIGetDefaultException();
