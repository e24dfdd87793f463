#include "game/multi/multi_core/multi_timer.h"

#include "game/multi/multi_core/multi_session.h"

void multi_timer_init(multi_timer* t, uint8_t clock)
{
    *t = multi_timer{};
    t->clock = clock;
}

int32_t multi_timer_now(const multi_timer* t)
{
    return static_cast<int32_t>(t->clock == MULTI_TIMER_REAL ? multi_get_session_real_time()
                                                             : multi_get_session_time());
}

void multi_timer_set(multi_timer* t, int32_t milliseconds)
{
    t->deadline = static_cast<int32_t>(static_cast<uint32_t>(multi_timer_now(t)) + static_cast<uint32_t>(milliseconds));
}

int32_t multi_timer_add(multi_timer* t, int32_t milliseconds)
{
    if (t->held != 0) {
        t->held += milliseconds;
        return t->held;
    }
    t->deadline = static_cast<int32_t>(static_cast<uint32_t>(t->deadline) + static_cast<uint32_t>(milliseconds));
    return 0;
}

void multi_timer_subtract(multi_timer* t, int32_t milliseconds)
{
    int32_t& value = t->held != 0 ? t->held : t->deadline;
    value = value > milliseconds ? value - milliseconds : 0;
}

bool multi_timer_elapsed(const multi_timer* t)
{
    return t->deadline != 0 && t->held == 0 &&
           static_cast<int32_t>(static_cast<uint32_t>(multi_timer_now(t)) - static_cast<uint32_t>(t->deadline)) >= 0;
}

int32_t multi_timer_remaining(const multi_timer* t)
{
    if (t->held != 0) {
        return t->held;
    }
    const int32_t left =
        static_cast<int32_t>(static_cast<uint32_t>(t->deadline) - static_cast<uint32_t>(multi_timer_now(t)));
    return left > 0 ? left : 0;
}

void multi_timer_resume(multi_timer* t)
{
    t->deadline = static_cast<int32_t>(static_cast<uint32_t>(multi_timer_now(t)) + static_cast<uint32_t>(t->held));
    t->held = 0;
}
