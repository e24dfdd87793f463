// Event records: an OS event and whether it resets by hand. The record is
// owned by its creator; closing (or destroying) it frees the event.
#pragma once

#include <cstdint>

#include "platform/os/os.h"

struct os_event_record {
    os_event* handle = nullptr;
    uint8_t manual_reset = 0;

    os_event_record() = default;
    os_event_record(const os_event_record&) = delete;
    os_event_record& operator=(const os_event_record&) = delete;
    ~os_event_record();
};

// Creates an unnamed event into the record (closing one it held before).
// A manual-reset event stays signalled until reset; an auto-reset event lets
// one waiter through and resets itself. False when no event could be made.
bool os_event_create(os_event_record* record, bool manual_reset, bool initially_set);
void os_event_set(os_event_record* record);
void os_event_reset(os_event_record* record);
// True when the event was signalled within `timeout_ms` (OS_WAIT_INFINITE
// waits for ever); false on time-out or for a record without an event.
bool os_event_wait(os_event_record* record, uint32_t timeout_ms);
// Frees the record's event; waiting on it afterwards fails at once.
void os_event_close(os_event_record* record);
