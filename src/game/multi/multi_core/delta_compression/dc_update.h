// Replication updates: what the send pass asks of the replication engine
// for each datagram. For now no object is replicated, so no update is
// built.
#pragma once

#include <cstdint>

struct multi_connection;

// Builds at most one replication update for the connection within `budget`
// bytes and queues it.
void dc_build_update(multi_connection* connection, uint32_t budget);
