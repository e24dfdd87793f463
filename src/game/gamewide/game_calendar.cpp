#include "game/gamewide/game_calendar.h"

#include <cmath>

#include "game/gamewide/cutscene/cutscene.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_game/multi_game_packets.h"
#include "game/stats/stats.h"
#include "lib/jolib/util/time/clocks.h"

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;
constexpr double FRACTION_PER_DAY = 4294967296.0;
constexpr int32_t MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Play-time stat rows the calendar counts into.
constexpr int32_t PLAY_TIME_ROWS[] = {0, 13, 14, 15, 16, 17};
constexpr int32_t PLAY_TIME_ROW_FLAG_CLEAR = 56;
constexpr int32_t PLAY_TIME_ROW_COOP = 49;
// The body of "game_clock": u32 seconds and an i8 preset.
constexpr uint32_t GAME_CLOCK_BITS = 32 + 8;

struct calendar_state {
    game_date_time date{};
    float scale = GAME_CALENDAR_DEFAULT_SCALE;
    float play_time = 0.0f;
    float deferred = 0.0f;
    game_calendar_listener listeners[GAME_CALENDAR_LISTENERS] = {};
    uint32_t listener_count = 0;
    timestamp_realtime sync_timer{-1};
};

calendar_state g_calendar;

game_date_time start_date()
{
    game_date_time date{};
    game_date_time_set(&date, 2004, 3, 13, 10, 17, 33);
    return date;
}

// Days since 1 March of year 0 of the proleptic calendar, from a civil date
// (month 1-12); and back.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era;
}

void civil_from_days(int64_t z, int64_t* year, int64_t* month, int64_t* day)
{
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t day_of_era = z - era * 146097;
    const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t mp = (5 * day_of_year + 2) / 153;
    *day = day_of_year - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = year_of_era + era * 400 + (*month <= 2 ? 1 : 0);
}

int64_t day_number(const game_date_time& date)
{
    return days_from_civil(date.year, date.month + 1, date.day);
}

// Moves the date by game seconds (back when negative) and tells the
// listeners and the time of day.
void move_and_notify(float seconds)
{
    game_date_time_add_seconds(&g_calendar.date, seconds);
    for (uint32_t i = 0; i < g_calendar.listener_count; ++i) {
        g_calendar.listeners[i](seconds);
    }
    tod_calendar_update();
}

int64_t seconds_since_start()
{
    return game_date_time_seconds_between(g_calendar.date, start_date());
}

}  // namespace

// ---- the calendar ----

void game_calendar_init()
{
    g_calendar.date = start_date();
    g_calendar.scale = GAME_CALENDAR_DEFAULT_SCALE;
    g_calendar.deferred = 0.0f;
    timestamp_init_unset(&g_calendar.sync_timer);
}

void game_calendar_advance(float seconds, bool direct, bool defer, bool force)
{
    // A NaN or an infinity would reach the day arithmetic: it moves nothing.
    if (!std::isfinite(seconds)) {
        return;
    }
    float step = 1.0f;
    if (!direct) {
        step = g_calendar.scale;
        g_calendar.play_time += seconds;
        for (const int32_t row : PLAY_TIME_ROWS) {
            stat_update(row, &seconds);
        }
        stat_update(PLAY_TIME_ROW_FLAG_CLEAR, &seconds);
        if (multi_is_coop_active()) {
            stat_update(PLAY_TIME_ROW_COOP, &seconds);
        }
    }
    float moved = 0.0f;
    if (cutscene_is_in_progress() || force || std::fabs(g_calendar.scale) >= 0.001f) {
        moved = step * seconds;
        game_date_time_add_seconds(&g_calendar.date, moved);
    }
    if (defer) {
        g_calendar.deferred = moved;
    } else {
        for (uint32_t i = 0; i < g_calendar.listener_count; ++i) {
            g_calendar.listeners[i](moved);
        }
    }
    tod_calendar_update();
}

void game_calendar_advance_to(int32_t hour, int32_t minute, int32_t second)
{
    const game_date_time& now = g_calendar.date;
    int32_t seconds = (hour - now.hour + 23) * 3600 + (minute - now.minute + 59) * 60 + (second - now.second + 60);
    if (seconds > 86400) {
        seconds -= 86400;
    }
    move_and_notify(static_cast<float>(seconds));
}

void game_calendar_set_hour(int32_t value)
{
    const bool daytime = tod_is_daytime();
    const game_date_time& now = g_calendar.date;
    const bool with_minutes = value >= 100;
    const int32_t hours = with_minutes ? value / 100 : value;
    int32_t hour_step = hours - now.hour;
    if (hour_step < 0) {
        hour_step += 24;
    }
    int32_t minute_step = 0;
    if (with_minutes) {
        minute_step = value % 100 - now.minute;
        // Borrowing an hour turns a negative minute step into its
        // complement, so that 14:30 asked at 16:45 is 14:30 next day.
        if (minute_step < 0) {
            hour_step = hour_step - 1 < 0 ? hour_step + 23 : hour_step - 1;
            minute_step += 60;
        }
    }
    move_and_notify(static_cast<float>(hour_step * 3600 + minute_step * 60));
    tod_record_time(g_calendar.date);
    if (daytime && !tod_is_daytime()) {
        tod_switch_on_night_lights();
    }
}

void game_calendar_set_scale(float scale)
{
    g_calendar.scale = scale;
}

float game_calendar_get_scale()
{
    return g_calendar.scale;
}

float game_calendar_get_play_time()
{
    return g_calendar.play_time;
}

void game_calendar_set_play_time(float seconds)
{
    g_calendar.play_time = seconds;
}

void game_calendar_set_date(const game_date_time& date)
{
    g_calendar.date = date;
}

void game_calendar_copy_date(game_date_time* out)
{
    *out = g_calendar.date;
}

const game_date_time& game_calendar_date()
{
    return g_calendar.date;
}

float game_calendar_deferred_step()
{
    return g_calendar.deferred;
}

bool game_calendar_add_listener(game_calendar_listener listener)
{
    if (listener == nullptr || g_calendar.listener_count == GAME_CALENDAR_LISTENERS) {
        return false;
    }
    g_calendar.listeners[g_calendar.listener_count++] = listener;
    return true;
}

void game_calendar_clear_listeners()
{
    g_calendar.listener_count = 0;
}

// ---- co-op ----

void game_calendar_sync_send()
{
    multi_session* const session = multi_session_get_current();
    if (session == nullptr || session->local == nullptr || session->host != session->local || !multi_is_coop_active() ||
        cutscene_is_active()) {
        return;
    }
    if (timestamp_valid(g_calendar.sync_timer) && !timestamp_realtime_elapsed(g_calendar.sync_timer)) {
        return;
    }
    multi_packet packet;
    if (!multi_packet_begin(&packet, MULTI_GAME_TYPE_GAME_CLOCK)) {
        return;
    }
    const int64_t since = seconds_since_start();
    const uint32_t seconds = since <= 0                     ? 0u
                             : since >= INT64_C(0xFFFFFFFF) ? 0xFFFFFFFFu
                                                            : static_cast<uint32_t>(since);
    const int8_t preset = static_cast<int8_t>(tod_day_night_index());
    bitstream_write_bits(&packet.stream, &seconds, 32);
    bitstream_write_bits(&packet.stream, &preset, 8);
    multi_packet_send_all(&packet, session);
    timestamp_realtime_set(&g_calendar.sync_timer, GAME_CALENDAR_SYNC_MS);
}

void game_calendar_sync_soon()
{
    timestamp_init_unset(&g_calendar.sync_timer);
}

void receive_game_clock(multi_packet* packet, multi_sender* sender)
{
    const multi_session* const session = multi_session_get_current();
    if (session == nullptr || sender == nullptr || sender->connection == nullptr ||
        sender->connection != session->host || session->host == session->local ||
        bitstream_remaining_bits(&packet->stream) < GAME_CLOCK_BITS) {
        return;
    }
    uint32_t seconds = 0;
    int8_t preset = 0;
    bitstream_read_bits(&packet->stream, &seconds, 32);
    bitstream_read_bits(&packet->stream, &preset, 8);
    const int64_t local = seconds_since_start();
    if (local < static_cast<int64_t>(seconds)) {
        move_and_notify(static_cast<float>(static_cast<int64_t>(seconds) - local));
    }
    if (!tod_preset_applied() || preset != tod_day_night_index()) {
        tod_apply_preset_index(preset);
    }
}

// ---- date arithmetic ----

bool game_date_is_leap_year(uint32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t days_in_month(int32_t month, int32_t year)
{
    if (month < 0 || month > 11) {
        return 0;
    }
    return month == 1 && game_date_is_leap_year(static_cast<uint32_t>(year)) ? 29 : MONTH_DAYS[month];
}

int32_t day_of_year_before(int32_t day, int32_t month, int32_t year)
{
    int32_t days = day - 1;
    for (int32_t m = 0; m < month && m < 12; ++m) {
        days += days_in_month(m, year);
    }
    return days;
}

void game_date_time_subtract_seconds(game_date_time* date, float seconds)
{
    game_date_time_add_seconds(date, -seconds);
}

void game_date_time_add_days(game_date_time* date, int32_t n)
{
    if (n > 0) {
        game_date_time_move_days(date, n);
    }
}

void game_date_time_move_days(game_date_time* date, int64_t n)
{
    if (n == 0) {
        return;
    }
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    civil_from_days(day_number(*date) + n, &year, &month, &day);
    date->year = static_cast<uint16_t>(year);
    date->month = static_cast<uint8_t>(month - 1);
    date->day = static_cast<uint8_t>(day);
    const int64_t weekday = (date->weekday + n % 7 + 7) % 7;
    const int64_t moon = (date->moon_day + n % GAME_DATE_MOON_DAYS + GAME_DATE_MOON_DAYS) % GAME_DATE_MOON_DAYS;
    date->weekday = static_cast<uint8_t>(weekday);
    date->moon_day = static_cast<uint8_t>(moon);
}

void game_date_time_add_hours(game_date_time* date, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (date->hour == 23) {
            date->hour = 0;
            game_date_time_move_days(date, 1);
        } else {
            ++date->hour;
        }
    }
    date->fraction = game_date_time_fraction_of(date->hour, date->minute, date->second);
}

int64_t game_date_time_seconds_between(const game_date_time& a, const game_date_time& b)
{
    return (day_number(a) - day_number(b)) * 86400 + (int64_t{a.hour} - b.hour) * 3600 +
           (int64_t{a.minute} - b.minute) * 60 + (int64_t{a.second} - b.second);
}

bool game_date_time_is_after(const game_date_time& a, const game_date_time& b)
{
    if (a.year != b.year) {
        return a.year > b.year;
    }
    if (a.month != b.month) {
        return a.month > b.month;
    }
    if (a.day != b.day) {
        return a.day > b.day;
    }
    return a.fraction > b.fraction;
}

void game_date_time_derive_clock(game_date_time* date)
{
    // A fraction made from whole seconds lies within a few units (2^32 per
    // day) of them, on either side: the bias keeps one just below from
    // flooring to the second before.
    constexpr double bias_seconds = 0.001;
    const double seconds =
        std::floor(static_cast<double>(date->fraction) * SECONDS_PER_DAY / FRACTION_PER_DAY + bias_seconds);
    const auto total = static_cast<uint32_t>(std::fmin(seconds, SECONDS_PER_DAY - 1.0));
    date->hour = static_cast<uint8_t>(total / 3600);
    date->minute = static_cast<uint8_t>(total / 60 % 60);
    date->second = static_cast<uint8_t>(total % 60);
}

uint32_t game_date_time_fraction_of(uint32_t hour, uint32_t minute, uint32_t second)
{
    const double h = std::round(hour / 24.0 * FRACTION_PER_DAY);
    const double m = std::round(minute / 1440.0 * FRACTION_PER_DAY);
    const double s = std::round(second / 86400.0 * FRACTION_PER_DAY);
    return static_cast<uint32_t>(static_cast<uint64_t>(h + m + s));
}

uint32_t game_date_time_fraction_of_seconds(uint32_t seconds)
{
    return static_cast<uint32_t>(std::llround(seconds / SECONDS_PER_DAY * FRACTION_PER_DAY));
}
