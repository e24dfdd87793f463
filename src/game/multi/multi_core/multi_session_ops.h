// Session operations: the asynchronous steps that move a session between
// its states, run one at a time from the session's queue of two slots:
// create (host), delete, join, start, end and modify. In the left mode every
// operation runs its offline form, which touches no online service. The LAN
// forms complete at once; the online forms go through the online sessions of the online SDK.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/multi/multi_core/multi_session.h"

enum multi_session_op_kind : int32_t {
    MULTI_OP_CREATE = 0,
    MULTI_OP_DELETE = 1,
    MULTI_OP_JOIN = 2,
    MULTI_OP_START = 3,
    MULTI_OP_END = 4,
    MULTI_OP_MODIFY = 5,
};

// Join states of a join operation (any other value is the host's refusal
// reason).
enum : int32_t {
    MULTI_JOIN_WAITING = 0,
    MULTI_JOIN_ACCEPTED = 1,
    MULTI_JOIN_HOST_LOST = 4,
    MULTI_JOIN_NO_ANSWER = 5,
};

constexpr int32_t MULTI_JOIN_ANSWER_MS = 30000;
constexpr int32_t MULTI_JOIN_ANSWER_REJOIN_MS = 80000;

class multi_session_operation {
public:
    multi_session_operation(int32_t op_kind, multi_session* owner) : kind(op_kind), session(owner) {}
    virtual ~multi_session_operation() = default;
    multi_session_operation(const multi_session_operation&) = delete;
    multi_session_operation& operator=(const multi_session_operation&) = delete;

    // Whether it still makes sense in the session's state.
    virtual bool applicable() = 0;
    virtual int32_t start() = 0;
    virtual int32_t poll() = 0;
    // Takes the final result (0 or 2) and updates the session.
    virtual void finish(int32_t result) = 0;
    virtual int32_t start_offline() = 0;

    int32_t kind;
    multi_session* session;
};

// Builds an operation of the kind in a free slot, at the back of the queue
// or at its front; null when no slot is free.
multi_session_operation* multi_session_queue_op(multi_session* session, int32_t kind, bool at_back);
// Runs the queue; 1 while an operation is pending, else the last result (or
// the first failure when a leave or return online finished).
int32_t multi_session_run_queue(multi_session* session);
// Finishes the current operation with 2 and drops it.
void multi_session_cancel_current(multi_session* session);
// The operation at the head of the queue, or null.
multi_session_operation* multi_session_queue_head(const multi_session* session);
bool multi_session_has_free_slot(const multi_session* session);
// True while a join operation runs (is current).
bool multi_session_join_running(const multi_session* session);

// Settings for a create or modify operation queued by the session.
void multi_session_op_set_settings(multi_session_operation* op, const multi_session_settings* settings,
                                   uint8_t local_index);
// The join request byte a join operation sends with its request.
void multi_session_op_set_join_request(multi_session_operation* op, uint8_t request);
// The join state of the join at the head of the queue; -1 without one.
int32_t multi_session_join_state(const multi_session* session);

// A host's answer to this machine's join, kinds 1 to 4 of "join_rel" and
// "join_unrel"; ignored unless a join operation heads the session's queue.
void multi_session_join_answer(multi_session* session, int32_t kind, multi_packet* packet);
