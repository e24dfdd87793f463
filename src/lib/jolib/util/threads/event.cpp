#include "lib/jolib/util/threads/event.h"

#include <new>

os_event_record::~os_event_record()
{
    os_event_close(this);
}

bool os_event_create(os_event_record* record, bool manual_reset, bool initially_set)
{
    if (!record) {
        return false;
    }
    os_event_close(record);
    record->handle = new (std::nothrow) os_event(manual_reset, initially_set);
    record->manual_reset = manual_reset ? 1 : 0;
    return record->handle != nullptr;
}

void os_event_set(os_event_record* record)
{
    if (record && record->handle) {
        record->handle->set();
    }
}

void os_event_reset(os_event_record* record)
{
    if (record && record->handle) {
        record->handle->reset();
    }
}

bool os_event_wait(os_event_record* record, uint32_t timeout_ms)
{
    // A record without an event reads as a failed wait, which is a time-out.
    if (!record || !record->handle) {
        return false;
    }
    return record->handle->wait(timeout_ms);
}

void os_event_close(os_event_record* record)
{
    if (record && record->handle) {
        delete record->handle;
        record->handle = nullptr;
    }
}
