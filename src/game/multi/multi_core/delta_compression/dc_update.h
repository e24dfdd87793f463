// Replication updates: what the send pass asks of the replication engine
// for each datagram, and the per-connection bookkeeping of sent and received
// dc_updates. The building of updates is not here yet, so none is sent.
// Main thread only.
#pragma once

#include <cstdint>

struct multi_connection;
struct multi_packet;
struct multi_sender;

// Builds at most one replication update for the connection within `budget`
// bytes and queues it.
void dc_build_update(multi_connection* connection, uint32_t budget);

// A received dc_update's sequence to acknowledge in the next one sent back;
// past 16 the oldest are overwritten.
void multi_connection_queue_ack(multi_connection* connection, uint16_t sequence);
// Notes that the dc_update of that sequence carried the baseline of the net
// id; a new record starts for a new sequence or after 32 pairs.
void multi_connection_log_update(multi_connection* connection, uint16_t sequence, uint8_t baseline_id, uint16_t net_id);
// The peer acknowledged that dc_update: every baseline it carried (in every
// record of the sequence) becomes that peer's acknowledged base, unless a
// newer one already is.
void multi_connection_ack_baselines(multi_connection* connection, uint16_t sequence);
// Forgets every baseline towards the connection, so that each object is
// next sent against the default state.
void dc_connection_reset(multi_connection* connection);

constexpr uint32_t DC_RECORD_BUCKETS = 64;
constexpr uint32_t DC_RECORD_BUCKET_BITS = 16;

// Plain counters of the update builder and reader (nothing on the wire
// depends on them).
struct dc_update_counters {
    uint32_t updates_sent;     // dc_update messages queued
    uint64_t update_bits;      // their bits, headers included
    uint32_t records_written;  // object records written
    uint64_t record_bits;      // their bits
    uint32_t updates_read;     // dc_update messages taken
    uint32_t records_stored;   // object records stored as baselines
    uint32_t records_skipped;  // decoded only to pass over them
    uint32_t acks_queued;
    uint32_t dirty_replies;
    // Object records written by size: bucket i counts records of 16 i to
    // 16 i + 15 bits, the last bucket everything larger.
    uint32_t record_bits_buckets[DC_RECORD_BUCKETS];
};
const dc_update_counters& dc_update_get_counters();
// Told of every baseline the builder wrote (as the receiver will rebuild
// it; `stored` false) and every one the reader stored (`stored` true), for
// the headless node's logs; null: nobody.
struct dc_baseline;
using dc_baseline_observer = void (*)(bool stored, uint16_t net_id, const dc_baseline* baseline);
void dc_update_set_observer(dc_baseline_observer observer);
void dc_update_reset_counters();

// "dc_update": stores each object record from the object's controller as a
// baseline decoded against the base it names, then acknowledges the update,
// or, when a named base is missing here, asks for those objects again with
// "dc_dirty". A net id without entry ends the reading and nothing is
// answered.
void dc_apply_update(multi_packet* message, multi_sender* sender);
// "dc_dirty": the peer lacks the base of these objects' last updates; for
// those controlled here their history towards it is cleared.
void dc_dirty_handler(multi_packet* message, multi_sender* sender);
