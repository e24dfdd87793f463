// The callback queue: the kit's threads post notices (bank results, event
// ends, markers, stream transfers) and the callback thread takes them in
// order. Records come from fixed lock-free free lists, so posting never
// allocates or waits on the kit.
#pragma once

#include <cstdint>

enum audiolib_callback_type : uint32_t {
    AUDIOLIB_CB_BANK_LOAD_FAILED = 0,
    AUDIOLIB_CB_BANK_LOADED = 1,
    AUDIOLIB_CB_BANK_UNLOADED = 2,
    AUDIOLIB_CB_BANK_UNLOAD_FAILED = 3,
    AUDIOLIB_CB_STARTED = 4,
    AUDIOLIB_CB_MARKER = 5,
    AUDIOLIB_CB_PAUSED = 6,
    AUDIOLIB_CB_ENDED = 7,
    AUDIOLIB_CB_POST_FAILED = 8,
    AUDIOLIB_CB_VOICE_LINE_ENDED = 9,
    AUDIOLIB_CB_TRANSFER_DONE = 10,
};

// 1,000 records for every notice, and a reserve that only the state notices
// (every type but started, marker and paused) may take: one per play node,
// per bank and per stream transfer, so that a flood of markers can never
// lose an end or a bank result and leave its owner waiting for ever.
constexpr uint32_t AUDIOLIB_CALLBACK_RECORDS = 1000;
constexpr uint32_t AUDIOLIB_CALLBACK_RESERVE = 1050 + 594 + 64;
constexpr uint32_t AUDIOLIB_CALLBACK_LABEL_SIZE = 64;

struct audiolib_callback_record {
    uint64_t time_ms;  // performance timer at posting
    uint32_t type;
    uint64_t value;  // playing id, bank id or pointer
    union {
        int32_t integer;
        char label[AUDIOLIB_CALLBACK_LABEL_SIZE];
    } payload;
};

// Empties the queue, fills the free lists and creates the wake event; false
// when the event cannot be made.
bool audiolib_callback_queue_init();
// Returns every queued record to the free lists and frees the event.
void audiolib_callback_queue_term();

// False when no record is left: the notice is dropped and counted.
bool audiolib_callback_post(uint32_t type, uint64_t value);
bool audiolib_callback_post_data(uint32_t type, const void* pointer, int32_t integer);
// A label of 64 characters or more is not copied: the payload holds "".
bool audiolib_callback_post_label(uint32_t type, uint64_t value, const char* label);

// Copies out the oldest queued record and frees it; false when none is queued.
bool audiolib_callback_take(audiolib_callback_record* out);
// Waits until a post signals the queue (or timeout_ms passes).
bool audiolib_callback_wait(uint32_t timeout_ms);
// Wakes a waiter without posting (the callback thread's stop).
void audiolib_callback_wake();
// Posts refused for want of a record since the last init.
uint32_t audiolib_callback_dropped();
