#include "game/gamewide/time_of_day.h"

#include <cmath>

#include "game/gamewide/game_calendar.h"

namespace {

constexpr double TIME_OF_DAY_SECONDS_PER_DAY = 86400.0;
constexpr double TIME_OF_DAY_FRACTION_PER_DAY = 4294967296.0;
// Far beyond any calendar the game keeps (the year is 16 bits): larger moves
// are cut here so that the day count stays an integer.
constexpr double MOVE_LIMIT_SECONDS = 1.0e13;

int32_t g_preset = 0;
bool g_preset_applied = false;

}  // namespace

void game_date_time_set(game_date_time* date, uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                        uint8_t second)
{
    date->year = year;
    date->month = month;
    date->day = day;
    date->hour = hour;
    date->minute = minute;
    date->second = second;
    // One rounding of the whole time, so that adding the seconds to the end
    // of the day reaches the next day exactly.
    date->fraction = game_date_time_fraction_of_seconds(uint32_t{hour} * 3600 + uint32_t{minute} * 60 + second);
    date->moon_day = 0;
    // Days from 1 January 2004 to this date, either way.
    const game_date_time start{2004, 0, 1, 0, 0, 0, GAME_DATE_WEEKDAY_2004, 0, 0};
    game_date_time midnight = *date;
    midnight.hour = midnight.minute = midnight.second = 0;
    const int64_t days = game_date_time_seconds_between(midnight, start) / 86400;
    const int64_t weekday = (GAME_DATE_WEEKDAY_2004 + days) % 7;
    date->weekday = static_cast<uint8_t>(weekday < 0 ? weekday + 7 : weekday);
}

void game_date_time_add_seconds(game_date_time* date, float seconds)
{
    if (!std::isfinite(seconds)) {
        return;
    }
    // Whole days and the rest as a part of the day fraction; a move back is
    // the mirror image, borrowing a day where the addition carries one.
    const double s = std::fmin(std::fabs(static_cast<double>(seconds)), MOVE_LIMIT_SECONDS);
    const double days = std::floor(s / TIME_OF_DAY_SECONDS_PER_DAY);
    const auto part = static_cast<uint64_t>(std::llround((s - TIME_OF_DAY_SECONDS_PER_DAY * days) /
                                                         TIME_OF_DAY_SECONDS_PER_DAY * TIME_OF_DAY_FRACTION_PER_DAY));
    if (seconds >= 0.0f) {
        const uint64_t sum = uint64_t{date->fraction} + part;
        date->fraction = static_cast<uint32_t>(sum);
        game_date_time_derive_clock(date);
        game_date_time_move_days(date, static_cast<int64_t>(days) + static_cast<int64_t>(sum >> 32));
    } else {
        const bool borrow = part > date->fraction;
        date->fraction = static_cast<uint32_t>(uint64_t{date->fraction} - part);
        game_date_time_derive_clock(date);
        game_date_time_move_days(date, -(static_cast<int64_t>(days) + (borrow ? 1 : 0)));
    }
}

void tod_calendar_update() {}

void tod_record_time(const game_date_time&) {}

bool tod_is_daytime()
{
    return true;
}

void tod_switch_on_night_lights() {}

int32_t tod_day_night_index()
{
    return g_preset;
}

bool tod_preset_applied()
{
    return g_preset_applied;
}

bool tod_apply_preset_index(int32_t index)
{
    // The index may come from the co-op partner: it indexes the preset table
    // only when it lies inside it.
    if (index < 0 || index >= TOD_PRESET_COUNT) {
        return false;
    }
    if (g_preset_applied && index == g_preset) {
        return true;
    }
    g_preset = index;
    g_preset_applied = true;
    return true;
}

void tod_reset()
{
    g_preset = 0;
    g_preset_applied = false;
}
