#include "game/multi/multi_core/multi_rate_control.h"

#include <algorithm>
#include <cmath>

#include "game/gamewide/game_state.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_link.h"
#include "game/multi/multi_core/multi_member.h"
#include "game/multi/multi_core/multi_send.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/synced_system.h"
#include "lib/jolib/util/time/clocks.h"

namespace {

constexpr uint32_t TOP_STEP = MULTI_RATE_STEPS - 1;
constexpr float LOSS_HIGH = 0.05f;
constexpr float LOSS_LOW = 0.03f;
constexpr float LOSS_PENALTY_SPAN = 0.2f;
constexpr float BUSY_SHARE = 0.17f;  // traffic above 83% of the rate
constexpr float ACKED_SHARE = 0.95f;
constexpr int16_t SCORE_STUCK = -9;
constexpr int16_t SCORE_DOUBTFUL = -2;
constexpr int16_t SCORE_GAIN = 3;
constexpr int32_t CADENCE_MS = 500;
constexpr int32_t CADENCE_AFTER_DROP_MS = 5000;
constexpr int32_t CLIMB_WAIT_MS = 4000;
constexpr int32_t CLIMB_WAIT_STUCK_MS = 6000;
constexpr int32_t SURVEY_MS = 3000;
constexpr int32_t SEND_LIMIT_MS = 10000;
constexpr int32_t WANTED_RATE_STEP = 1024;
constexpr int32_t WANTED_RATE_HOLD_MS = 15000;
constexpr uint32_t LINK_REPORT_ROOM = 1000;
constexpr float BACKLOG_RATIO = 0.05f;
constexpr uint8_t TYPE_QOS = 16;
constexpr uint8_t TYPE_BW_INFO = 18;
constexpr uint8_t TYPE_SND_LMT = 19;
enum : uint8_t { TREND_STEADY = 0, TREND_RAISED = 1, TREND_LOWERED = 2 };

uint32_t g_local_budget = MULTI_RATE_FLOOR_BPS;
uint8_t g_announce = 0;
uint32_t g_step = 0;
int16_t g_scores[MULTI_RATE_STEPS] = {};
timestamp_realtime g_climb{-1};
timestamp g_cadence{-1};
timestamp g_survey{-1};

uint32_t rate_of_step(uint32_t step)
{
    return (step + 14) * MULTI_RATE_STEP_BPS;
}

uint32_t step_of_rate(int64_t bits_per_second)
{
    const int64_t step = (bits_per_second - int64_t{MULTI_RATE_FLOOR_BPS}) / MULTI_RATE_STEP_BPS;
    return static_cast<uint32_t>(std::clamp<int64_t>(step, 0, TOP_STEP));
}

void add_score(uint32_t step, int32_t delta)
{
    const int32_t score = g_scores[step] + delta;
    g_scores[step] = static_cast<int16_t>(std::clamp(score, MULTI_RATE_SCORE_MIN, MULTI_RATE_SCORE_MAX));
}

bool due(const timestamp& t)
{
    return !timestamp_valid(t) || timestamp_elapsed(t);
}

bool timer_running(const timestamp_realtime& t)
{
    return timestamp_valid(t) && !timestamp_realtime_elapsed(t);
}

multi_connection* rate_control_local_connection()
{
    multi_session* const s = multi_session_get_current();
    return s != nullptr ? s->local : nullptr;
}

uint32_t floor_step(int32_t members)
{
    return members > 6 ? 13u : members > 4 ? 11u : 2u;
}

void send_u32(uint8_t type, uint32_t value, multi_connection* to)
{
    multi_packet p;
    if (to != nullptr && multi_packet_begin(&p, type)) {
        bitstream_write_bytes(&p.stream, &value, 4);
        multi_packet_send(&p, to);
    }
}

void step_down(float loss, uint32_t floor, multi_connection* local)
{
    const uint32_t old = g_step;
    int64_t acked = static_cast<int64_t>(ACKED_SHARE * static_cast<float>(multi_connection_bit_rate(local, 1)));
    int64_t target = step_of_rate(acked);
    if (target >= g_step) {
        target = g_step >= 2 ? g_step - 2 : 0;
    }
    if (target < floor) {
        target = g_step > floor ? floor : std::max<int64_t>(target, g_step >= 2 ? g_step - 2 : 0);
    }
    multi_connection* all[MULTI_MAX_CONNECTIONS];
    const uint32_t count = multi_connections_snapshot(all, MULTI_MAX_CONNECTIONS);
    for (uint32_t i = 0; i < count; ++i) {
        if (all[i]->state <= MULTI_STATE_SILENT) {
            multi_send_records_exclude(all[i]);
        }
    }
    const int32_t penalty = static_cast<int32_t>(loss / LOSS_PENALTY_SPAN * 10.0f);
    if (g_step < TOP_STEP) {
        add_score(g_step + 1, -(penalty + 2));
    }
    const uint32_t g = static_cast<uint32_t>(target);
    if (g == g_step) {
        add_score(g_step, -penalty);
    } else if (g < g_step) {
        for (uint32_t k = g_step; k > g; --k) {
            add_score(k, -static_cast<int32_t>(4 * (k - g) / (g_step - g)));
        }
        g_step = g;
    }
    if (old != 0) {
        local->trend = TREND_LOWERED;
    }
}

void climb(uint32_t demand, uint32_t rate, multi_connection* local)
{
    local->trend = TREND_STEADY;
    if (timer_running(g_climb)) {
        return;
    }
    const bool busy =
        demand > rate || rate == 0 || static_cast<float>(rate - demand) / static_cast<float>(rate) < BUSY_SHARE;
    if (!busy) {
        return;
    }
    uint32_t rise = 0;
    if (g_step < TOP_STEP) {
        const int16_t next = g_scores[g_step + 1];
        if (next <= SCORE_STUCK) {
            add_score(g_step + 1, SCORE_GAIN);
        } else if (next <= SCORE_DOUBTFUL) {
            rise = 1;
        } else if (g_step + 3 <= TOP_STEP && g_scores[g_step + 2] > SCORE_DOUBTFUL &&
                   g_scores[g_step + 3] > SCORE_DOUBTFUL) {
            rise = 3;
        } else if (g_step + 2 <= TOP_STEP && g_scores[g_step + 2] > SCORE_DOUBTFUL) {
            rise = 2;
        } else {
            rise = 1;
        }
    }
    g_step += rise;
    local->trend = rise != 0 ? TREND_RAISED : TREND_STEADY;
    // The steps below stayed clean: their records improve.
    const uint32_t top = rise != 0 ? g_step : g_step + 1;
    for (uint32_t k = 0; k < top; ++k) {
        add_score(k, SCORE_GAIN);
    }
}

void announce_budget()
{
    if (g_announce == 0) {
        return;
    }
    for (uint32_t i = 0; multi_session* s = multi_session_at(i); ++i) {
        if (multi_session_is_settled(s) && s->state >= MULTI_SESSION_CREATED && !multi_session_hosting(s) &&
            s->host != nullptr) {
            send_u32(TYPE_BW_INFO, g_local_budget, s->host);
        }
    }
    g_announce = 0;
}

void survey()
{
    const game_state_id top = game_state_get_current();
    if (!due(g_survey) || (top != GAME_STATE_IN_GAME && top != GAME_STATE_INGAME_MENU)) {
        return;
    }
    multi_connection* all[MULTI_MAX_CONNECTIONS];
    const uint32_t count = multi_connections_snapshot(all, MULTI_MAX_CONNECTIONS);
    for (uint32_t i = 0; i < count; ++i) {
        multi_connection_update_median(all[i]);
    }
    timestamp_set(&g_survey, SURVEY_MS);
    for (uint32_t i = 0; multi_session* s = multi_session_at(i); ++i) {
        const synced_system* const system = s->member_system;
        if (multi_session_is_idle(s) || s->left != 0 || s->host == nullptr || s->host == s->local ||
            s->host->state >= MULTI_STATE_PENDING || system == nullptr || system->leader == nullptr ||
            !synced_system_member_started(system, system->leader) ||
            static_cast<int8_t>(synced_system_member_value(system, system->leader)) <= 0 || s->local == nullptr) {
            continue;
        }
        send_u32(TYPE_QOS, static_cast<uint32_t>(s->local->configured_rate), s->host);
    }
}

void run_controller()
{
    multi_session* const s = multi_session_get_current();
    multi_connection* const local = s != nullptr ? s->local : nullptr;
    if (!due(g_cadence) || local == nullptr) {
        return;
    }
    if (s->member_count < 2 || !multi_in_game_settled()) {
        timestamp_set(&g_cadence, CADENCE_MS);
        return;
    }
    const uint32_t rate = multi_rate_controller(multi_average_packet_loss(), multi_connection_bit_rate(local, 0),
                                                static_cast<uint32_t>(local->configured_rate));
    local->configured_rate = static_cast<int32_t>(rate);
    multi_set_upload_bandwidth(rate);
    timestamp_set(&g_cadence, local->trend == TREND_LOWERED ? CADENCE_AFTER_DROP_MS : CADENCE_MS);
}

void relax_wanted_rates()
{
    multi_session* const s = multi_session_get_current();
    bool changed = false;
    for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr; c = multi_session_ring_next(s, c)) {
        if (!timestamp_valid(c->wanted_rate_timer) || !timestamp_realtime_elapsed(c->wanted_rate_timer)) {
            continue;
        }
        if (c->wanted_rate <= MULTI_RATE_NO_LIMIT - WANTED_RATE_STEP) {
            c->wanted_rate += WANTED_RATE_STEP;
        }
        timestamp_realtime_set(&c->wanted_rate_timer, c->wanted_rate_count * WANTED_RATE_HOLD_MS);
        changed = true;
    }
    if (changed) {
        multi_share_bandwidth();
    }
}

}  // namespace

void multi_rate_control_reset()
{
    g_announce = 0;
    multi_bandwidth_probe_stop();
    std::fill(std::begin(g_scores), std::end(g_scores), int16_t{0});
    timestamp_init_unset(&g_climb);
    timestamp_init_unset(&g_cadence);
    timestamp_init_unset(&g_survey);
}

void multi_set_local_budget(uint32_t bits_per_second)
{
    g_local_budget = bits_per_second;
    g_announce = 1;
    multi_connection* all[MULTI_MAX_CONNECTIONS];
    const uint32_t count = multi_connections_snapshot(all, MULTI_MAX_CONNECTIONS);
    for (uint32_t i = 0; i < count; ++i) {
        if (all[i]->local != 0) {
            all[i]->configured_rate = static_cast<int32_t>(bits_per_second);
        }
    }
    g_step = step_of_rate(bits_per_second);
    multi_set_upload_bandwidth(bits_per_second);
}

uint32_t multi_local_budget()
{
    return g_local_budget;
}

uint32_t multi_connection_wanted_budget(const multi_connection* c)
{
    return c != nullptr ? c->announced_rate : g_local_budget;
}

void multi_raise_budget_for_members()
{
    if (!multi_core_running()) {
        return;
    }
    const int32_t members = multi_session_member_count(multi_session_get_current()) + 1;
    const uint32_t target = members > 8 ? 153600u : members > 6 ? 128000u : members > 4 ? 102400u : 65536u;
    if (target <= g_local_budget) {
        return;
    }
    const uint32_t t = target - MULTI_RATE_FLOOR_BPS >= 53248 ? TOP_STEP : (target - MULTI_RATE_FLOOR_BPS) / 4096;
    while (g_step + 1 < t && g_scores[g_step + 1] >= SCORE_STUCK) {
        ++g_step;
    }
    const uint32_t rate = rate_of_step(g_step);
    if (multi_connection* const local = rate_control_local_connection()) {
        local->configured_rate = static_cast<int32_t>(rate);
    }
    multi_set_upload_bandwidth(rate);
}

void multi_link_maintenance()
{
    announce_budget();
    survey();
    run_controller();
    multi_session* const s = multi_session_get_current();
    if (multi_session_hosting(s)) {
        multi_connection_report_link(s->local, LINK_REPORT_ROOM);
        multi_send_limit_test();
    }
    relax_wanted_rates();
}

void multi_connection_add_rtt_sample(multi_connection* c, int32_t milliseconds)
{
    c->rtt_samples[c->rtt_position] = milliseconds;
    c->rtt_position = static_cast<uint8_t>((c->rtt_position + 1) % MULTI_RTT_SAMPLES);
    ++c->rtt_count;
}

void multi_connection_update_median(multi_connection* c)
{
    if (c->rtt_count < MULTI_RTT_SAMPLES) {
        return;
    }
    int32_t sorted[MULTI_RTT_SAMPLES];
    std::copy(c->rtt_samples, c->rtt_samples + MULTI_RTT_SAMPLES, sorted);
    std::sort(sorted, sorted + MULTI_RTT_SAMPLES);
    c->rtt_median = (sorted[4] + sorted[5]) / 2;
}

int32_t multi_connection_median_rtt(const multi_connection* c)
{
    return c != nullptr ? c->rtt_median : 0;
}

bool multi_reliable_backlog_high()
{
    multi_session* const s = multi_session_get_current();
    multi_connection* const local = s != nullptr ? s->local : nullptr;
    if (local == nullptr || local->configured_rate <= 0) {
        return false;
    }
    uint64_t in_flight = 0;
    for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr; c = multi_session_ring_next(s, c)) {
        in_flight += multi_connection_reliable_in_flight(c);
    }
    return static_cast<float>(in_flight) / (static_cast<float>(local->configured_rate) / 8.0f) > BACKLOG_RATIO;
}

uint32_t multi_rate_controller(float loss, uint32_t demand, uint32_t rate)
{
    multi_connection* const local = rate_control_local_connection();
    if (local == nullptr) {
        return MULTI_RATE_FLOOR_BPS;
    }
    const uint32_t floor = floor_step(multi_session_member_count(multi_session_get_current()));
    const float scale = multi_rate_loss_scale();
    if (loss > LOSS_HIGH * scale) {
        step_down(loss, floor, local);
    } else if (loss < LOSS_LOW * scale) {
        climb(demand, rate, local);
    } else {
        local->trend = TREND_STEADY;
    }
    if (g_step < TOP_STEP && !timer_running(g_climb)) {
        timestamp_realtime_set(&g_climb, g_scores[g_step + 1] <= SCORE_STUCK ? CLIMB_WAIT_STUCK_MS : CLIMB_WAIT_MS);
    }
    if (g_step < floor && g_scores[g_step + 1] > SCORE_STUCK) {
        multi_bandwidth_probe_start();
    }
    return rate_of_step(g_step);
}

uint32_t multi_rate_step()
{
    return g_step;
}

void multi_rate_set_step(uint32_t step)
{
    g_step = std::min(step, TOP_STEP);
}

int16_t multi_rate_score(uint32_t step)
{
    return step < MULTI_RATE_STEPS ? g_scores[step] : 0;
}

void multi_rate_set_score(uint32_t step, int16_t score)
{
    if (step < MULTI_RATE_STEPS) {
        g_scores[step] = score;
    }
}

float multi_rate_loss_scale()
{
    const int32_t floor = static_cast<int32_t>(floor_step(multi_session_member_count(multi_session_get_current())));
    const float scale = 1.0f - 0.75f * static_cast<float>(static_cast<int32_t>(g_step) - floor) /
                                   static_cast<float>(static_cast<int32_t>(MULTI_RATE_STEPS) - floor);
    return std::clamp(scale, 0.25f, 1.0f);
}

void multi_send_limit_test()
{
    multi_session* const s = multi_session_get_current();
    if (!multi_session_hosting(s)) {
        return;
    }
    uint32_t complaints[2] = {0, 0};
    uint32_t reporting = 0;
    uint32_t silent = 0;
    for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr; c = multi_session_ring_next(s, c)) {
        if (timer_running(c->link_flag_timer)) {
            ++reporting;
            complaints[0] += (c->link_flags & 1u) != 0 ? 1 : 0;
            complaints[1] += (c->link_flags & 2u) != 0 ? 1 : 0;
        } else {
            ++silent;
        }
    }
    if (s->member_count < 3 || reporting < 2 || silent > 2) {
        return;
    }
    const uint32_t threshold = static_cast<uint32_t>(std::ceil(0.8f * static_cast<float>(reporting - 1)));
    for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr; c = multi_session_ring_next(s, c)) {
        if (c->index >= 2 || complaints[c->index] < threshold || timer_running(c->send_limit_timer)) {
            continue;
        }
        if (c->local != 0) {
            multi_send_down_limit();
        } else {
            multi_packet p;
            if (multi_packet_begin(&p, TYPE_SND_LMT)) {
                multi_packet_send(&p, c);
            }
        }
        timestamp_realtime_set(&c->send_limit_timer, SEND_LIMIT_MS);
    }
}
