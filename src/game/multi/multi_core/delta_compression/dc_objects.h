// Net ids: how the machines of a session name the replicated objects they
// share. A net id is (creating connection index << 12) | a counter from 1 to
// 4,094; 0 names nothing. Only net ids travel on the wire, never handles.
//
// For now no object is replicated: no object has a net id and no net id
// names an object. The replication entries and their tables come with the
// replication engine.
#pragma once

#include <cstdint>

#include "game/objects/object_handle.h"

constexpr uint16_t DC_NET_ID_INVALID = 0;

// Stores the net id of the object with that handle (pending objects
// included) in `out`, DC_NET_ID_INVALID when it has none; returns `out`.
uint16_t* handle_get_net_id(uint16_t* out, object_handle handle);
// The handle of the object replicated under the net id, OBJECT_HANDLE_NONE
// when there is none.
object_handle object_from_net_id(uint16_t net_id);
