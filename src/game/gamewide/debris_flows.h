// Debris flows: up to three scripted streams of objects, each sending its
// objects out from a source along a direction and placing each back at the
// source (recycling it) once it leaves the flow's range.
//
// In a co-op game the host runs the flows: create, destroy, add object, add
// avoid object and set active are sent by the host only ("misc_packet" sub-id
// 37) and do nothing on a guest or outside a session; set inactive is sent by
// whichever machine calls it; each machine moves the objects it simulates,
// and the host asks the other machine to recycle one simulated there. The
// receiver performs an operation with from_network set, which keeps it from
// being sent back. Objects are kept by handle and resolved through the
// object table. Main thread only (the message in the network pass).
#pragma once

#include <cstdint>

#include "game/objects/object_handle.h"
#include "lib/jolib/util/math/math_types.h"

struct multi_packet;
struct multi_sender;
struct rand_table;

constexpr int32_t DEBRIS_FLOW_COUNT = 3;
constexpr int32_t DEBRIS_FLOW_OBJECTS = 70;
constexpr int32_t DEBRIS_FLOW_AVOIDS = 2;
// Misc-packet operation codes.
enum debris_flow_op : int32_t {
    DEBRIS_OP_CREATE = 0,
    DEBRIS_OP_SET_ACTIVE = 1,
    DEBRIS_OP_SET_INACTIVE = 2,
    DEBRIS_OP_DESTROY = 3,
    DEBRIS_OP_ADD_OBJECT = 4,
    DEBRIS_OP_RECYCLE = 5,
    DEBRIS_OP_ADD_AVOID = 6,
};

// The flow with the id, or a new one (id 0: the next automatic id); the
// flow's id, or 0 when all three are in use or this machine may not create.
int32_t debris_flow_create(int32_t id, bool from_network);
void debris_flow_destroy(int32_t id, bool from_network);
// The object must be a live script-controlled object (script_peered); one
// already in the flow succeeds again; at most 70 per flow.
bool debris_flow_add_object(int32_t id, object_handle object, float first_speed, float second_speed, float spin,
                            bool reset, bool halt, bool from_network);
bool debris_flow_add_avoid_object(int32_t id, object_handle object, bool from_network);
// Places the object back at the flow's source and launches it.
void debris_flow_recycle_object(int32_t id, object_handle object);
void debris_flow_set_active(int32_t id, const vector3& source, const vector3& direction, float min_radius,
                            float max_radius, float range, float launch_scale, object_handle anchor, bool reset_all,
                            bool directional, bool from_network);
// A first call stops the flow and leaves its objects visible; a second hides
// them.
void debris_flow_set_inactive(int32_t id, bool from_network);
// Level start: automatic ids start again at 1. Level end: every flow is
// emptied.
void debris_flows_reset();
void debris_flows_clear();
// Every gameplay frame.
void debris_flows_update();
// The "misc_packet" handler of sub-id 37 (the sub-id already read).
void receive_debris_flow(multi_packet* packet, multi_sender* sender);

// ---- inspection (tests, the debug views) ----
struct debris_flow_info {
    bool created;
    bool active;
    bool settling;
    int32_t object_count;
    float range_squared;
    vector3 direction;
};
// False when no flow has the id.
bool debris_flow_get_info(int32_t id, debris_flow_info* out);
// The next automatic id (tests reach the end of the range with it).
void debris_flows_set_next_auto_id(int32_t id);

// Where a recycled object is placed: `radius` from `source` along an axis
// perpendicular to the (unit) direction, at an angle and radius drawn from
// the table; then, while the segment from that point along the direction,
// `segment_length` long, passes within 4 units of an avoid position, moved 4
// units further along the same axis, at most 5 times in all.
vector3 debris_flow_spawn_point(const vector3& source, const vector3& direction, float min_radius, float max_radius,
                                float segment_length, const vector3* avoid, int32_t avoid_count, rand_table* table);
