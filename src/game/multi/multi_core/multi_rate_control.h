// How fast this machine may send. The upload budget moves on a ladder of 14
// steps, (step + 14) x 4,096 bits per second (57,344 to 110,592); a
// controller steps it down when the peers lose datagrams and probes upwards
// when the link is clean and the traffic fills most of the budget,
// remembering in a score per step (-30 to 10) how well each went. Around it
// sit the announcements to the host ("bw_info", "qos"), the medians of the
// members' delay samples and the host's test that tells a member the others
// cannot take its traffic ("snd_lmt").
//
// Main thread only.
#pragma once

#include <cstdint>

struct multi_connection;

constexpr uint32_t MULTI_RATE_STEPS = 14;
constexpr uint32_t MULTI_RATE_FLOOR_BPS = 57344;
constexpr uint32_t MULTI_RATE_STEP_BPS = 4096;
constexpr int32_t MULTI_RATE_SCORE_MIN = -30;
constexpr int32_t MULTI_RATE_SCORE_MAX = 10;

// At multiplayer start: nothing to announce, probe closed, scores 0.
void multi_rate_control_reset();
// Sets and announces the local budget (bits per second): every local
// connection's configured rate, the ladder step (clamped to 0-13) and the
// upload budget.
void multi_set_local_budget(uint32_t bits_per_second);
uint32_t multi_local_budget();
// The connection's announced rate, or the local budget for null.
uint32_t multi_connection_wanted_budget(const multi_connection* connection);
// Raises the step towards the target of the current session's size
// (65,536 / 102,400 / 128,000 / 153,600) one step at a time while the next
// score allows; the local budget itself is unchanged.
void multi_raise_budget_for_members();
// Once per network pass: announcements, medians and "qos", the controller
// every 500 ms (5 s after a step down), the host's link report and
// send-limit test, and the slow return of the members' wanted rates.
void multi_link_maintenance();
void multi_connection_add_rtt_sample(multi_connection* connection, int32_t milliseconds);
int32_t multi_connection_median_rtt(const multi_connection* connection);
// With 10 samples or more: the median is (5th + 6th) / 2 of the sorted ten.
void multi_connection_update_median(multi_connection* connection);
// Reliable bytes in flight of the current session's members, divided by the
// local configured rate in bytes, above 0.05.
bool multi_reliable_backlog_high();

// ---- the controller, for the link maintenance and its tests ----
// Loss L (0-0.2), demand D and rate R in bits per second; the new rate.
uint32_t multi_rate_controller(float loss, uint32_t demand, uint32_t rate);
uint32_t multi_rate_step();
void multi_rate_set_step(uint32_t step);
int16_t multi_rate_score(uint32_t step);
void multi_rate_set_score(uint32_t step, int16_t score);
// The scale of the loss thresholds at the current step: 1 - 0.75 (step -
// floor) / (14 - floor), kept within 0.25-1.
float multi_rate_loss_scale();
// The host's send-limit test over the current session (also run by the
// maintenance).
void multi_send_limit_test();
