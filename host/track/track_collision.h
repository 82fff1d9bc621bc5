// The track's static geometry for the rigid-body world: the ground and the walls of a
// TrackModel, added to a RigidWorld once when the world is built (the PX module's job).
//
// The ground is a flat box whose top lies at height 0 under the whole ground area (the infield,
// the apron and the pit road are flat at 0), and, unless every section is flat, a triangle mesh
// over the racing surface from its inner edge outward to the edge of the ground, its vertices
// at the track's Height: the banked turns and the raised ground beyond the outer edge. A
// surface banked below 0 (negative banking) would lie under the box's top; no track does so.
// A body resting on the banked mesh is not perfectly still: the world's contacts at the
// triangles' shared edges let it creep down the banking by a few centimetres a second.
// Each wall is a row of boxes, one per pair of its base points, with the face toward the racing
// surface on the base line: the outer and inner walls are thick behind it, the pit wall (which
// has the pit road close behind it) only as thick as its clearance from the pit road allows.
// Every wall's boxes go into one static triangle mesh (twelve triangles a box): the world then
// holds three static objects, not a thousand, and its fixed cost per step and its start-up
// stay small.
#pragma once

#include "host/world/rigid_world.h"

namespace host {

class TrackModel;

// Settings for a world whose ground and walls come from a track: no endless plane and no square
// wall of the world's own (the rest of the given settings kept).
RigidWorldSettings TrackWorldSettings(RigidWorldSettings settings = RigidWorldSettings{});

// What AddTrackCollision added to the world.
struct TrackCollision {
  int ground_boxes = 0;
  int ground_meshes = 0;
  int ground_triangles = 0;
  int wall_meshes = 0;      // all walls in one
  int wall_segments = 0;    // boxes in it, one per pair of base points
  int wall_triangles = 0;
  bool ok = false;   // every piece was accepted by the world
};

// Adds the track's ground and walls to the world (built with TrackWorldSettings).
TrackCollision AddTrackCollision(RigidWorld& world, const TrackModel& track);
// The same for the host's current track; adds nothing (and ok is false) without a usable track.
TrackCollision AddCurrentTrackCollision(RigidWorld& world);

}  // namespace host
