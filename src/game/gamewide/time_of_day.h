// The time of day as the game calendar drives it: the calendar's date record
// (game_date_time) with its setter and the addition of seconds, and the few
// calls the calendar makes into the time of day.
//
// For now the time of day has no presets, lights or sky: its calendar
// update, the record of a new time and the nightfall lights do nothing,
// every hour counts as daytime, and applying a preset only stores its index
// (0-3, anything else is refused). Main thread only.
#pragma once

#include <cstdint>

// A calendar date and time of day. Hour, minute and second are derived from
// the day fraction (2^32 per day).
struct game_date_time {
    uint16_t year;
    uint8_t month;     // 0-11
    uint8_t day;       // 1 to the month's length
    uint8_t hour;      // 0-23
    uint8_t minute;    // 0-59
    uint8_t second;    // 0-59
    uint8_t weekday;   // 0-6; 1 January 2004 is 3
    uint8_t moon_day;  // 0-29
    uint32_t fraction;
};

constexpr uint8_t GAME_DATE_WEEKDAY_2004 = 3;
constexpr uint8_t GAME_DATE_MOON_DAYS = 30;

// Stores the fields, the day fraction from hour, minute and second, moon day
// 0 and the weekday from the days since 1 January 2004.
void game_date_time_set(game_date_time* date, uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                        uint8_t second);
// Moves the date by the seconds (a negative amount moves it back): the day
// fraction first (its wrap carries a day), then the whole days, rolling
// month, year, moon day and weekday. A value that is not finite moves
// nothing.
void game_date_time_add_seconds(game_date_time* date, float seconds);

// ---- the time of day's side of the calendar ----

constexpr int32_t TOD_PRESET_COUNT = 4;  // night, day, noon, evening

// After every move of the calendar.
void tod_calendar_update();
// The calendar was set to a new hour.
void tod_record_time(const game_date_time& date);
bool tod_is_daytime();
// Switches on the lights of world objects that shine at night, and marks the
// lighting for an update.
void tod_switch_on_night_lights();
// The index last applied (0 before any).
int32_t tod_day_night_index();
bool tod_preset_applied();
// Applies the preset when it differs from the last one or none was applied;
// an index outside the preset table is refused (false).
bool tod_apply_preset_index(int32_t index);
// Forgets the applied preset (level start, tests).
void tod_reset();
