// The game calendar: the in-game date and time of day, advanced every
// gameplay frame by the frame time times a time scale (40: a day lasts 36
// real minutes), moved on request by scripts and activities, and kept in
// step between the machines of a co-op game by the host ("game_clock").
// Also the date arithmetic on any game_date_time.
//
// Main thread only (the message in the network pass).
#pragma once

#include <cstdint>

#include "game/gamewide/time_of_day.h"

struct multi_packet;
struct multi_sender;

constexpr float GAME_CALENDAR_DEFAULT_SCALE = 40.0f;
constexpr uint32_t GAME_CALENDAR_LISTENERS = 16;
constexpr int32_t GAME_CALENDAR_SYNC_MS = 1000;

// Told the game seconds the calendar moved.
using game_calendar_listener = void (*)(float seconds);

// 13 April 2004, 10:17:33, scale 40.
void game_calendar_init();
// Advances the calendar. Not direct: the step is the scale, and the seconds
// are real time the calendar ran (play time and the play-time stats);
// direct: the seconds are game seconds. With the scale within 0.001 of 0
// nothing moves unless a cutscene is in progress or `force`. With `defer`
// the move is kept for the listeners instead of told. Seconds that are not
// finite move nothing.
void game_calendar_advance(float seconds, bool direct, bool defer, bool force);
// Forward to the next occurrence of that time of day (a whole day for the
// current time).
void game_calendar_advance_to(int32_t hour, int32_t minute, int32_t second);
// Forward to an hour (below 100) or to hhmm; the seconds stay.
void game_calendar_set_hour(int32_t value);
void game_calendar_set_scale(float scale);
float game_calendar_get_scale();
float game_calendar_get_play_time();
void game_calendar_set_play_time(float seconds);
void game_calendar_set_date(const game_date_time& date);
void game_calendar_copy_date(game_date_time* out);
const game_date_time& game_calendar_date();
// The move kept by a deferred advance.
float game_calendar_deferred_step();
// False when the list is full.
bool game_calendar_add_listener(game_calendar_listener listener);
void game_calendar_clear_listeners();

// Every gameplay frame: the host of a co-op game sends "game_clock" (type
// 47: u32 seconds since the start date, i8 its time-of-day preset) to all,
// at most once a second and never during a cutscene.
void game_calendar_sync_send();
// The next send goes at once (the partner joined).
void game_calendar_sync_soon();
// Handler of "game_clock": taken only from the session's host; a calendar
// behind moves forward to it, one ahead stays; then the preset follows.
void receive_game_clock(multi_packet* packet, multi_sender* sender);

// ---- date arithmetic ----

bool game_date_is_leap_year(uint32_t year);
int32_t days_in_month(int32_t month, int32_t year);
// Days of the year before the date (1 January: 0).
int32_t day_of_year_before(int32_t day, int32_t month, int32_t year);
void game_date_time_subtract_seconds(game_date_time* date, float seconds);
// n calendar days forward (n <= 0 does nothing).
void game_date_time_add_days(game_date_time* date, int32_t n);
// n whole days forward or back, rolling month, year, moon day and weekday.
void game_date_time_move_days(game_date_time* date, int64_t n);
// n hours forward, one at a time; the fraction is rebuilt from the hour,
// minute and second (each rounded).
void game_date_time_add_hours(game_date_time* date, int32_t n);
// Seconds from b to a.
int64_t game_date_time_seconds_between(const game_date_time& a, const game_date_time& b);
bool game_date_time_is_after(const game_date_time& a, const game_date_time& b);
// Hour, minute and second from the fraction.
void game_date_time_derive_clock(game_date_time* date);
// The fraction of hour, minute and second, each part rounded.
uint32_t game_date_time_fraction_of(uint32_t hour, uint32_t minute, uint32_t second);
// The fraction of a time of day in whole seconds (0-86,399), rounded once.
uint32_t game_date_time_fraction_of_seconds(uint32_t seconds);
