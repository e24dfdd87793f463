#include "game/multi/multi_core/multi_session_ops.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "game/gamewide/content_sets.h"
#include "game/interface/main_menu.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_invites.h"
#include "game/multi/multi_core/multi_join.h"
#include "game/multi/multi_core/multi_member.h"
#include "game/multi/multi_core/multi_network.h"
#include "game/multi/multi_core/multi_online.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/coop_session.h"
#include "game/multi/multi_game/multi_errors.h"
#include "lib/jolib/util/hash/checksum.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t OPS_REASON_LEFT = 3;
constexpr int32_t ERROR_JOIN_REFUSED = 8;
constexpr int32_t ERROR_INCOMPATIBLE = 14;

// LAN sessions are told apart by a counter of this process.
uint64_t g_lan_handle = 0;

// ---- online completions ----
// An operation waits for an online completion through a ticket. An
// operation that goes away (finished, pruned, cancelled) before its
// completion runs drops its tickets, and a ticket reused since carries a new
// generation, so a late completion never reaches the slot's next operation.

class online_waiter {
public:
    virtual void online_done(int32_t which, online_result result, const char* text) = 0;

protected:
    ~online_waiter() = default;
};

struct ticket {
    online_waiter* op = nullptr;
    int32_t which = 0;
    uint32_t generation = 0;
};

constexpr uint32_t TICKETS = 16;
ticket g_tickets[TICKETS];

void on_online_done(online_result result, const char* text, void* client_data)
{
    const uintptr_t word = reinterpret_cast<uintptr_t>(client_data);
    const uint32_t index = static_cast<uint32_t>(word & 0xFF);
    if (index >= TICKETS || g_tickets[index].generation != static_cast<uint32_t>(word >> 8)) {
        return;
    }
    ticket& t = g_tickets[index];
    online_waiter* const op = t.op;
    const int32_t which = t.which;
    t.op = nullptr;
    ++t.generation;
    if (op != nullptr) {
        op->online_done(which, result, text);
    }
}

// The client data of a completion for the operation; null when every
// ticket is taken.
void* take_ticket(online_waiter* op, int32_t which)
{
    for (uint32_t i = 0; i < TICKETS; ++i) {
        ticket& t = g_tickets[i];
        if (t.op == nullptr) {
            t.op = op;
            t.which = which;
            ++t.generation;
            return reinterpret_cast<void*>(static_cast<uintptr_t>(i) | (static_cast<uintptr_t>(t.generation) << 8));
        }
    }
    return nullptr;
}

void drop_tickets(const online_waiter* op)
{
    for (ticket& t : g_tickets) {
        if (t.op == op) {
            t.op = nullptr;
            ++t.generation;
        }
    }
}

// The permission level the online session gets for the settings'.
int32_t online_permission(int32_t permission)
{
    return permission == MULTI_PERMISSION_PUBLIC        ? ONLINE_PERMISSION_PUBLIC
           : permission == MULTI_PERMISSION_INVITE_ONLY ? ONLINE_PERMISSION_INVITE_ONLY
                                                        : ONLINE_PERMISSION_PRESENCE;
}

bool add_attribute(online_session_modification m, const char* key, const char* text)
{
    online_session_attribute a;
    a.key = key;
    a.kind = text != nullptr ? ONLINE_ATTRIBUTE_TEXT : ONLINE_ATTRIBUTE_BOOL;
    a.as_bool = false;
    a.as_text = text;
    a.advertised = true;
    return online_sdk_get()->session_modification_add_attribute(m, a) == ONLINE_SUCCESS;
}

// Starts an online session update of the modification with a ticket for
// `op`; the modification is released either way. False when it did not
// start.
bool start_update(online_waiter* op, int32_t which, online_session_modification m)
{
    online_sdk* const sdk = online_sdk_get();
    void* const data = take_ticket(op, which);
    const bool started = data != nullptr && sdk->sessions_update_session(multi_online_get_platform(), m, data,
                                                                         &on_online_done) == ONLINE_SUCCESS;
    if (!started) {
        drop_tickets(op);
    }
    sdk->session_modification_release(m);
    return started;
}

bool start_destroy(online_waiter* op, int32_t which)
{
    void* const data = take_ticket(op, which);
    if (data == nullptr ||
        online_sdk_get()->sessions_destroy_session(multi_online_get_platform(), MULTI_ONLINE_SESSION_NAME, data,
                                                   &on_online_done) != ONLINE_SUCCESS) {
        drop_tickets(op);
        return false;
    }
    return true;
}

void remove_remote_members(multi_session* s)
{
    multi_connection* members[MULTI_MAX_CONNECTIONS];
    uint32_t n = 0;
    for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr && n < MULTI_MAX_CONNECTIONS;
         c = multi_session_ring_next(s, c)) {
        members[n++] = c;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (members[i] != s->local) {
            multi_session_remove_member(s, members[i], OPS_REASON_LEFT);
        }
    }
}

class op_create : public multi_session_operation, public online_waiter {
public:
    enum : int32_t { UPDATE = 0, DESTROY_OLD = 1 };

    explicit op_create(multi_session* s) : multi_session_operation(MULTI_OP_CREATE, s) {}

    bool applicable() override { return session->state == MULTI_SESSION_OFFLINE; }

    ~op_create() override { drop_tickets(this); }

    int32_t start() override
    {
        if ((settings.flags & MULTI_SESSION_FLAG_LAN) != 0) {
            multi_address local;
            ident.address_word = multi_local_ipv4_address(&local) ? local.ipv4 : 0;
            ident.handle_word = ++g_lan_handle;
            return complete_as_host();
        }
        const online_platform platform = multi_online_get_platform();
        if (platform == nullptr) {
            return MULTI_FAILED;
        }
        online_sdk* const sdk = online_sdk_get();
        const online_user_id& local_ids = multi_online_state_get()->local_ids;
        multi_online_invites_clear();
        char country[ONLINE_COUNTRY_CODE_SIZE] = {};
        int32_t country_length = sizeof(country);
        const bool has_country = sdk->platform_get_active_country_code(platform, local_ids.account_id, country,
                                                                       &country_length) == ONLINE_SUCCESS &&
                                 country[0] != 0;
        const char* const mode_word =
            settings.permission != MULTI_PERMISSION_INVITE_ONLY && settings.max_members != 0 ? "campaign" : "horde";
        char bucket[40];
        std::snprintf(bucket, sizeof(bucket), "%s:%s", has_country ? country : "EU", mode_word);
        online_create_session_options options;
        options.session_name = MULTI_ONLINE_SESSION_NAME;
        options.bucket_id = bucket;
        options.max_players = settings.max_members;
        options.local_user = local_ids.product_user_id;
        online_session_modification m = nullptr;
        const online_result created = sdk->sessions_create_modification(platform, options, &m);
        if (created == ONLINE_SESSION_ALREADY_EXISTS) {
            // An earlier session of this name goes first; creation starts
            // again once it is gone.
            step = 1;
            old_removed = 0;
            return start_destroy(this, DESTROY_OLD) ? MULTI_PENDING : MULTI_FAILED;
        }
        if (created == ONLINE_INVALID_USER) {
            return complete_as_host();
        }
        if (created != ONLINE_SUCCESS || m == nullptr) {
            return MULTI_FAILED;
        }
        if (sdk->session_modification_set_permission_level(m, online_permission(settings.permission)) !=
                ONLINE_SUCCESS ||
            sdk->session_modification_set_join_in_progress(
                m, (settings.flags & MULTI_SESSION_FLAG_JOIN_IN_PROGRESS) != 0) != ONLINE_SUCCESS) {
            sdk->session_modification_release(m);
            return MULTI_FAILED;
        }
        const bool in_game = add_attribute(m, "IN_GAME", nullptr);
        const bool mode = add_attribute(m, "GAME_MODE", settings.game_mode != 0 ? "HORDE" : "CAMPAIGN");
        const bool level = add_attribute(m, "LV", nullptr);
        char pid[ONLINE_ID_TEXT_MAX + 1];
        int32_t pid_length = sizeof(pid);
        if (sdk->product_user_id_to_string(local_ids.product_user_id, pid, &pid_length) == ONLINE_SUCCESS) {
            add_attribute(m, "PID", pid);
        }
        if (!in_game && !mode && !level) {
            sdk->session_modification_release(m);
            return MULTI_FAILED;
        }
        done = 0;
        failed = 0;
        return start_update(this, UPDATE, m) ? MULTI_PENDING : MULTI_FAILED;
    }

    int32_t poll() override
    {
        if (step == 1) {
            if (old_removed == 0) {
                return MULTI_PENDING;
            }
            step = 0;
            // A start that ends at once (no login now, a failure) ends the
            // operation; only a pending one waits for its update.
            const int32_t again = start();
            return again == MULTI_PENDING ? MULTI_PENDING : again;
        }
        if (done == 0) {
            return MULTI_PENDING;
        }
        return failed != 0 ? MULTI_FAILED : complete_as_host();
    }

    void online_done(int32_t which, online_result result, const char* session_id) override
    {
        if (which == DESTROY_OLD) {
            old_removed = 1;
            return;
        }
        done = 1;
        if (result != ONLINE_SUCCESS || session_id == nullptr ||
            strnlen(session_id, MULTI_SESSION_ID_TEXT) >= MULTI_SESSION_ID_TEXT) {
            failed = 1;
            return;
        }
        multi_session_ident_clear(&ident);
        std::memcpy(ident.session_id, session_id, std::strlen(session_id) + 1);
        ident.handle_word = checksum_str(session_id).value;
        ident.host_product_user_id = multi_online_state_get()->local_ids.product_user_id;
    }

    void finish(int32_t result) override
    {
        if (result == MULTI_DONE) {
            multi_session_ident_copy(&session->description, &ident);
        } else if (session->target_state > MULTI_SESSION_OFFLINE) {
            session->target_state = MULTI_SESSION_OFFLINE;
        }
    }

    int32_t start_offline() override
    {
        multi_session_ident_clear(&session->description);
        multi_session_ident_clear(&ident);
        return complete_as_host();
    }

    int32_t complete_as_host()
    {
        multi_session* const s = session;
        s->state = MULTI_SESSION_CREATED;
        int32_t zero = 0;
        multi_session_notify(s, MULTI_EVENT_CREATED, &zero);
        s->description.settings = settings;
        multi_address local_address;
        multi_address host_address;
        if (multi_session_local_address(s, &local_address) != MULTI_DONE ||
            multi_session_host_address(s, &host_address) != MULTI_DONE) {
            return MULTI_FAILED;
        }
        multi_connection* const local = s->local;
        if (local == nullptr) {
            return MULTI_FAILED;
        }
        if (multi_address_equal(&local_address, &host_address)) {
            s->description.host_ids = multi_online_state_get()->local_ids;
            s->description.host_address = local_address;
            s->description.host_index = local_index;
            s->host = local;
        }
        multi_connection_readdress(local, local_index, &local_address);
        local->user_ids = multi_online_state_get()->local_ids;
        // "Brought up to date" names no other operation: the member becomes
        // live, as the join step does for its members.
        if (!multi_session_is_idle(s) && s->left == 0) {
            multi_connection_make_live(local);
        }
        if (s->member_system == nullptr) {
            if (!multi_session_open_member_system(s, settings.synced_system_id)) {
                return MULTI_FAILED;
            }
            local->ready = 1;
            synced_system_start(s->member_system, 0);
        } else if (synced_system_member_started(s->member_system, local)) {
            synced_system_set_state(s->member_system, 0);
            multi_session_make_ready(s, local);
        } else {
            synced_system_start(s->member_system, 0);
        }
        return MULTI_DONE;
    }

    multi_session_description ident;  // only the ident fields are used
    uint8_t local_index = 0;
    multi_session_settings settings;
    uint8_t step = 0;  // 1 while an earlier session is being removed
    uint8_t old_removed = 0;
    uint8_t done = 0;
    uint8_t failed = 0;
};

class op_delete : public multi_session_operation, public online_waiter {
public:
    explicit op_delete(multi_session* s) : multi_session_operation(MULTI_OP_DELETE, s) {}
    ~op_delete() override { drop_tickets(this); }

    bool applicable() override { return session->state == MULTI_SESSION_CREATED; }

    int32_t start() override
    {
        multi_session* const s = session;
        if (s->leaving != 0) {
            for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr;
                 c = multi_session_ring_next(s, c)) {
                multi_connection_set_state(c, MULTI_STATE_DELETED_LEAVING);
            }
        } else {
            remove_remote_members(s);
            if (s->local != nullptr) {
                multi_connection_set_state(s->local, OPS_REASON_LEFT);
            }
        }
        multi_online_invites_clear();
        if (multi_session_is_lan(s) || multi_online_get_platform() == nullptr) {
            return MULTI_DONE;
        }
        done = 0;
        succeeded = 0;
        if (!start_destroy(this, 0)) {
            done = 1;
        }
        multi_p2p_close_all();
        return MULTI_PENDING;
    }

    int32_t poll() override
    {
        if (done == 0) {
            return MULTI_PENDING;
        }
        return succeeded != 0 ? MULTI_DONE : MULTI_FAILED;
    }

    void online_done(int32_t, online_result result, const char*) override
    {
        done = 1;
        succeeded = result == ONLINE_SUCCESS ? 1 : 0;
    }

    void finish(int32_t result) override
    {
        multi_session* const s = session;
        if (s->leaving == 0) {
            multi_session_close_member_system(s);
        }
        s->state = MULTI_SESSION_OFFLINE;
        multi_session_notify(s, MULTI_EVENT_DELETED, &result);
    }

    int32_t start_offline() override
    {
        multi_session* const s = session;
        multi_session_ident_clear(&s->description);
        online_user_id_clear(&s->description.host_ids);
        multi_address_clear(&s->description.host_address);
        s->description.host_index = MULTI_NO_INDEX;
        s->state = MULTI_SESSION_OFFLINE;
        return MULTI_DONE;
    }

    uint8_t done = 0;
    uint8_t succeeded = 0;
};

class op_start : public multi_session_operation {
public:
    explicit op_start(multi_session* s) : multi_session_operation(MULTI_OP_START, s) {}

    bool applicable() override { return session->state == MULTI_SESSION_CREATED; }
    int32_t start() override
    {
        session->state = MULTI_SESSION_STARTED;
        return MULTI_DONE;
    }
    int32_t poll() override { return MULTI_DONE; }
    void finish(int32_t result) override
    {
        multi_session* const s = session;
        if (result == MULTI_DONE) {
            multi_session_notify(s, MULTI_EVENT_GAME_STARTED, &result);
            s->state = MULTI_SESSION_STARTED;
            synced_system_set_state(s->member_system, 1);
        } else if (s->target_state > MULTI_SESSION_CREATED) {
            s->target_state = MULTI_SESSION_CREATED;
        }
    }
    int32_t start_offline() override { return start(); }
};

class op_end : public multi_session_operation {
public:
    explicit op_end(multi_session* s) : multi_session_operation(MULTI_OP_END, s) {}

    bool applicable() override { return session->state == MULTI_SESSION_STARTED; }
    int32_t start() override { return MULTI_DONE; }
    int32_t poll() override { return MULTI_DONE; }
    void finish(int32_t result) override
    {
        multi_session* const s = session;
        multi_session_notify(s, MULTI_EVENT_GAME_ENDED, &result);
        s->state = MULTI_SESSION_CREATED;
        synced_system_set_state(s->member_system, 0);
    }
    int32_t start_offline() override { return MULTI_DONE; }
};

// Runs numbered steps: a requested step that differs from the current one
// is started (and polled at once when it says pending), a running one is
// polled, until a step is pending, fails, or the last one is done.
class stepped_op : public multi_session_operation, public online_waiter {
public:
    using multi_session_operation::multi_session_operation;
    ~stepped_op() override { drop_tickets(this); }

    // Step 1's online call completed.
    void online_done(int32_t, online_result result, const char*) override
    {
        online_step_done = 1;
        online_step_succeeded = result == ONLINE_SUCCESS ? 1 : 0;
    }
    int32_t poll_online_step() const
    {
        if (online_step_done == 0) {
            return MULTI_PENDING;
        }
        return online_step_succeeded != 0 ? MULTI_DONE : MULTI_FAILED;
    }
    uint8_t online_step_done = 0;
    uint8_t online_step_succeeded = 0;

    virtual int32_t start_step(int32_t step) = 0;
    virtual int32_t poll_step(int32_t step) = 0;
    // A step completed; false when it was the last.
    virtual bool step_done(int32_t step) = 0;

    int32_t run_steps()
    {
        for (;;) {
            int32_t result;
            if (running != 0) {
                result = poll_step(current_step);
            } else if (requested_step != current_step) {
                current_step = requested_step;
                running = 1;
                result = start_step(current_step);
                if (result == MULTI_PENDING) {
                    result = poll_step(current_step);
                }
            } else {
                return MULTI_DONE;
            }
            if (result != MULTI_DONE) {
                return result;
            }
            running = 0;
            if (!step_done(current_step)) {
                return MULTI_DONE;
            }
        }
    }

    int32_t current_step = 0;
    int32_t requested_step = 0;
    uint8_t running = 0;
};

class op_join : public stepped_op {
public:
    explicit op_join(multi_session* s) : stepped_op(MULTI_OP_JOIN, s) {}

    bool applicable() override { return session->state == MULTI_SESSION_OFFLINE; }

    int32_t start() override
    {
        session->target_state = MULTI_SESSION_CREATED;
        requested_step = 1;
        return poll();
    }

    int32_t poll() override
    {
        if (!content_wave_survival_present() &&
            session->description.settings.game_mode == MULTI_GAME_MODE_WAVE_SURVIVAL) {
            main_menu_missing_wave_content(true);
            return MULTI_FAILED;
        }
        return run_steps();
    }

    void finish(int32_t result) override
    {
        if (result != MULTI_DONE && session->target_state >= MULTI_SESSION_CREATED) {
            session->target_state = MULTI_SESSION_OFFLINE;
        }
    }

    int32_t start_offline() override { return MULTI_FAILED; }

    int32_t start_step(int32_t step) override
    {
        multi_session* const s = session;
        switch (step) {
            case 1:
                if (multi_session_is_lan(s)) {
                    return MULTI_DONE;
                }
                if (s->description.handle_word != 0) {
                    // A search result: join its online session through the
                    // details handle the search gave.
                    void* const data = take_ticket(this, 0);
                    online_step_done = 0;
                    online_step_succeeded = 0;
                    if (multi_online_get_platform() == nullptr || data == nullptr ||
                        online_sdk_get()->sessions_join_session(multi_online_get_platform(), MULTI_ONLINE_SESSION_NAME,
                                                                reinterpret_cast<online_session_details>(
                                                                    static_cast<uintptr_t>(s->description.handle_word)),
                                                                multi_online_state_get()->local_ids.product_user_id,
                                                                data, &on_online_done) != ONLINE_SUCCESS) {
                        drop_tickets(this);
                        return MULTI_FAILED;
                    }
                    return MULTI_PENDING;
                }
                // An invitation or a friend's game names its host directly.
                return online_sdk_get()->product_user_id_is_valid(s->description.host_product_user_id) ? MULTI_DONE
                                                                                                       : MULTI_FAILED;
            case 2:
                return connect();
            case 3:
                return ask();
            default:
                return MULTI_FAILED;
        }
    }

    int32_t poll_step(int32_t step) override
    {
        if (step == 1) {
            return poll_online_step();
        }
        if (step != 3) {
            return MULTI_FAILED;
        }
        multi_session* const s = session;
        if (join_state == MULTI_JOIN_ACCEPTED) {
            if (list_complete != 0 && synced_system_all_joined(s->member_system) &&
                s->member_system->leader != nullptr) {
                return MULTI_DONE;
            }
            if (s->host != nullptr && s->host->state <= MULTI_STATE_PENDING) {
                return MULTI_PENDING;
            }
            join_state = MULTI_JOIN_HOST_LOST;
            return MULTI_FAILED;
        }
        if (join_state == MULTI_JOIN_WAITING) {
            if (timestamp_realtime_elapsed(answer_timer)) {
                timestamp_init_unset(&answer_timer);
                join_state = MULTI_JOIN_NO_ANSWER;
                return MULTI_FAILED;
            }
            return MULTI_PENDING;
        }
        return MULTI_FAILED;
    }

    bool step_done(int32_t step) override
    {
        multi_session* const s = session;
        if (step == 1) {
            s->state = MULTI_SESSION_CREATED;
            requested_step = 2;
            return true;
        }
        if (step == 2) {
            requested_step = 3;
            return true;
        }
        synced_system_start(s->member_system, 0);
        synced_system_send_state_list(nullptr, s);
        return false;
    }

    int32_t connect()
    {
        multi_session* const s = session;
        multi_address local_address;
        multi_address host_address;
        if (multi_session_local_address(s, &local_address) != MULTI_DONE ||
            multi_session_host_address(s, &host_address) != MULTI_DONE || s->local == nullptr) {
            return MULTI_FAILED;
        }
        multi_connection_readdress(s->local, MULTI_NO_INDEX, &local_address);
        s->local->user_ids = multi_online_state_get()->local_ids;
        multi_connection_make_live(s->local);
        multi_connection* const host =
            multi_connection_create(&host_address, s->description.host_index, s, &s->description.host_ids, false);
        if (host == nullptr) {
            return MULTI_FAILED;
        }
        s->host = host;
        multi_connection_make_live(host);
        multi_session_add_member(s, host);
        return MULTI_DONE;
    }

    int32_t ask()
    {
        multi_session* const s = session;
        if (!os_random_bytes(&token, sizeof(token))) {
            token = 0;
        }
        join_state = MULTI_JOIN_WAITING;
        list_complete = 0;
        timestamp_realtime_set(
            &answer_timer, multi_rejoining_from_session_screen() ? MULTI_JOIN_ANSWER_REJOIN_MS : MULTI_JOIN_ANSWER_MS);
        multi_session_send_join_request(s, token, request != 0);
        return MULTI_PENDING;
    }

    void answer(int32_t answer_kind, multi_packet* packet)
    {
        multi_session* const s = session;
        bitstream* const st = &packet->stream;
        switch (answer_kind) {
            case MULTI_JOIN_KIND_ADMITTED:
                if (join_state == MULTI_JOIN_WAITING) {
                    admitted(packet);
                }
                break;
            case MULTI_JOIN_KIND_REFUSED: {
                const int32_t reason = bitstream_remaining_bits(st) >= 8 ? bitstream_read_bits_ones_extended(st, 8) : 0;
                join_state = reason;
                if (!multi_rejoining_from_session_screen()) {
                    multi_report_error(reason == MULTI_REFUSE_VERSION ? ERROR_INCOMPATIBLE : ERROR_JOIN_REFUSED);
                }
                break;
            }
            case MULTI_JOIN_KIND_PENDING: {
                uint8_t index = MULTI_NO_INDEX;
                bitstream_read_bytes(st, &index, 1);
                if (s->local != nullptr && s->local->index == MULTI_NO_INDEX && index < MULTI_MAX_CONNECTIONS &&
                    multi_session_find_member(s, index) == nullptr) {
                    s->local->index = index;
                }
                timestamp_realtime_set(&answer_timer, MULTI_JOIN_ANSWER_MS);
                break;
            }
            case MULTI_JOIN_KIND_MEMBER_LIST: {
                uint8_t count = 0;
                bitstream_read_bytes(st, &count, 1);
                for (uint32_t i = 0; i < count && bitstream_remaining_bits(st) >= 8; ++i) {
                    multi_join_add_announced_member(packet, s->host);
                }
                list_complete = 1;
                break;
            }
            default:
                break;
        }
    }

    void admitted(multi_packet* packet)
    {
        multi_session* const s = session;
        bitstream* const st = &packet->stream;
        uint8_t local_index = MULTI_NO_INDEX;
        uint8_t system_id = SYNCED_SYSTEM_STATE_LIST_ID;
        uint8_t host_index = MULTI_NO_INDEX;
        bitstream_read_bytes(st, &local_index, 1);
        bitstream_read_bytes(st, &system_id, 1);
        bitstream_read_bytes(st, &host_index, 1);
        // The indexes must name two distinct member slots, and the system
        // must be one a session can open.
        if (local_index >= MULTI_MAX_CONNECTIONS || host_index >= MULTI_MAX_CONNECTIONS || local_index == host_index ||
            system_id == SYNCED_SYSTEM_STATE_LIST_ID || s->host == nullptr || s->local == nullptr) {
            return;
        }
        multi_connection* const host = s->host;
        host->index = host_index;
        online_user_id_read(&host->user_ids, packet);
        multi_connection_read_member_info(host, packet);
        multi_connection_read_name(host, packet);
        uint8_t set[MULTI_CONTENT_SET_BYTES] = {};
        bitstream_read_bytes(st, set, sizeof(set));
        content_set_store_peer(set);
        s->local->index = local_index;
        uint32_t game = 0;
        uint32_t real = 0;
        bitstream_read_bytes(st, &game, 4);
        bitstream_read_bytes(st, &real, 4);
        s->description.settings.synced_system_id = system_id;
        if (!multi_session_open_member_system(s, system_id)) {
            return;
        }
        multi_session_set_clocks(s, game, real);
        multi_session_take_clock(s, game, real);
        join_state = MULTI_JOIN_ACCEPTED;
    }

    uint32_t token = 0;
    int32_t join_state = MULTI_JOIN_WAITING;
    uint8_t list_complete = 0;
    timestamp_realtime answer_timer{-1};
    uint8_t request = 0;
};

class op_modify : public stepped_op {
public:
    explicit op_modify(multi_session* s) : stepped_op(MULTI_OP_MODIFY, s) {}

    bool applicable() override
    {
        return session->state == MULTI_SESSION_CREATED || session->state == MULTI_SESSION_STARTED;
    }
    int32_t start() override
    {
        requested_step = 1;
        return poll();
    }
    int32_t poll() override { return run_steps(); }
    void finish(int32_t result) override { multi_session_notify(session, MULTI_EVENT_MODIFIED, &result); }
    int32_t start_offline() override
    {
        session->description.settings = settings;
        return MULTI_DONE;
    }
    int32_t start_step(int32_t step) override
    {
        // Step 1 changes the online session's permission; a LAN session has
        // none.
        if (step != 1 || multi_session_is_lan(session)) {
            return MULTI_DONE;
        }
        online_sdk* const sdk = online_sdk_get();
        const online_platform platform = multi_online_get_platform();
        online_session_modification m = nullptr;
        if (platform == nullptr ||
            sdk->sessions_update_modification(platform, MULTI_ONLINE_SESSION_NAME, &m) != ONLINE_SUCCESS ||
            m == nullptr) {
            return MULTI_FAILED;
        }
        sdk->session_modification_set_permission_level(m, online_permission(settings.permission));
        online_step_done = 0;
        online_step_succeeded = 0;
        return start_update(this, 0, m) ? MULTI_PENDING : MULTI_FAILED;
    }
    int32_t poll_step(int32_t step) override { return step == 1 ? poll_online_step() : MULTI_FAILED; }
    bool step_done(int32_t step) override
    {
        if (step == 1) {
            session->description.settings = settings;
            requested_step = 2;
            return true;
        }
        return false;
    }

    multi_session_settings settings;
};

template <class op>
multi_session_operation* build(void* storage, multi_session* s)
{
    static_assert(sizeof(op) <= sizeof(multi_session_op_slot::storage), "an operation outgrows its slot");
    static_assert(alignof(op) <= alignof(multi_session_op_slot), "an operation needs more alignment");
    return new (storage) op(s);
}

void free_slot(multi_session* s, multi_session_operation* op)
{
    for (multi_session_op_slot& slot : s->op_slots) {
        if (slot.operation == op) {
            op->~multi_session_operation();
            slot.operation = nullptr;
        }
    }
}

void pop_front(multi_session* s)
{
    for (uint32_t i = 1; i < s->queue_count; ++i) {
        s->queue[i - 1] = s->queue[i];
    }
    if (s->queue_count != 0) {
        s->queue[--s->queue_count] = nullptr;
    }
}

void prune(multi_session* s)
{
    while (s->queue_count != 0 && !s->queue[0]->operation->applicable()) {
        multi_session_operation* const op = s->queue[0]->operation;
        pop_front(s);
        free_slot(s, op);
    }
}

void drive(multi_session* s)
{
    if (s->current != nullptr) {
        return;
    }
    multi_session_operation* op = nullptr;
    if (s->state == MULTI_SESSION_OFFLINE && s->target_state >= MULTI_SESSION_CREATED) {
        op = multi_session_queue_op(s, MULTI_OP_CREATE, false);
        if (op != nullptr) {
            multi_session_op_set_settings(op, &s->description.settings,
                                          s->local != nullptr ? s->local->index : uint8_t{0});
        }
    } else if (s->state == MULTI_SESSION_CREATED && s->target_state == MULTI_SESSION_OFFLINE) {
        multi_session_queue_op(s, MULTI_OP_DELETE, false);
    } else if (s->state == MULTI_SESSION_CREATED && s->target_state == MULTI_SESSION_STARTED) {
        multi_session_queue_op(s, MULTI_OP_START, false);
    } else if (s->state == MULTI_SESSION_STARTED && s->target_state <= MULTI_SESSION_CREATED) {
        multi_session_queue_op(s, MULTI_OP_END, false);
    }
}

void finish_leave_or_return(multi_session* s)
{
    const int32_t failure = s->first_failure;
    s->first_failure = 0;
    if (s->leaving != 0) {
        s->left = 1;
        s->leaving = 0;
        multi_session_notify(s, MULTI_EVENT_LEFT_MODE, nullptr);
        s->target_state = s->restore_state;
    } else if (s->resuming != 0) {
        s->resuming = 0;
        if (failure != 0) {
            s->leaving = 1;
            s->target_state = MULTI_SESSION_OFFLINE;
        } else {
            multi_session_notify(s, MULTI_EVENT_BACK_ONLINE, nullptr);
        }
    }
    drive(s);
}

bool finishing(const multi_session* s)
{
    return s->queue_count != 0 || s->leaving != 0 || s->resuming != 0;
}

}  // namespace

multi_session_operation* multi_session_queue_op(multi_session* s, int32_t kind, bool at_back)
{
    if (s == nullptr || s->queue_count >= MULTI_SESSION_OP_SLOTS) {
        return nullptr;
    }
    multi_session_op_slot* slot = nullptr;
    for (multi_session_op_slot& candidate : s->op_slots) {
        if (candidate.operation == nullptr) {
            slot = &candidate;
            break;
        }
    }
    if (slot == nullptr) {
        return nullptr;
    }
    switch (kind) {
        case MULTI_OP_CREATE:
            slot->operation = build<op_create>(slot->storage, s);
            break;
        case MULTI_OP_DELETE:
            slot->operation = build<op_delete>(slot->storage, s);
            break;
        case MULTI_OP_JOIN:
            slot->operation = build<op_join>(slot->storage, s);
            break;
        case MULTI_OP_START:
            slot->operation = build<op_start>(slot->storage, s);
            break;
        case MULTI_OP_END:
            slot->operation = build<op_end>(slot->storage, s);
            break;
        case MULTI_OP_MODIFY:
            slot->operation = build<op_modify>(slot->storage, s);
            break;
        default:
            return nullptr;
    }
    if (at_back) {
        s->queue[s->queue_count++] = slot;
    } else {
        for (uint32_t i = s->queue_count; i > 0; --i) {
            s->queue[i] = s->queue[i - 1];
        }
        s->queue[0] = slot;
        ++s->queue_count;
    }
    return slot->operation;
}

int32_t multi_session_run_queue(multi_session* s)
{
    if (s == nullptr) {
        return MULTI_FAILED;
    }
    if (s->queue_count == 0 && s->state != s->target_state) {
        drive(s);
    }
    if (s->current == nullptr) {
        prune(s);
    }
    bool ending = finishing(s);
    int32_t last = MULTI_FAILED;
    if (s->queue_count == 0 && ending) {
        finish_leave_or_return(s);
    }
    while (s->queue_count != 0 && last != MULTI_PENDING) {
        multi_session_operation* const op = s->queue[0]->operation;
        if (s->current == nullptr) {
            s->current = op;
            if (s->left != 0) {
                last = op->start_offline();
            } else {
                last = op->start();
                if (last == MULTI_PENDING) {
                    last = op->poll();
                }
            }
        } else {
            last = op->poll();
        }
        if (last == MULTI_PENDING) {
            return MULTI_PENDING;
        }
        op->finish(last);
        if (last != MULTI_DONE && s->first_failure == 0) {
            s->first_failure = last;
        }
        pop_front(s);
        free_slot(s, op);
        s->current = nullptr;
        if (s->state != s->target_state) {
            drive(s);
        } else if (s->queue_count != 0) {
            prune(s);
        } else if (ending) {
            finish_leave_or_return(s);
            ending = finishing(s);
        }
    }
    if (ending && s->queue_count == 0) {
        const int32_t failure = s->first_failure;
        finish_leave_or_return(s);
        return failure;
    }
    return last;
}

void multi_session_cancel_current(multi_session* s)
{
    if (s == nullptr || s->current == nullptr) {
        return;
    }
    multi_session_operation* const op = s->current;
    op->finish(MULTI_FAILED);
    for (uint32_t i = 0; i < s->queue_count; ++i) {
        if (s->queue[i]->operation == op) {
            for (uint32_t j = i + 1; j < s->queue_count; ++j) {
                s->queue[j - 1] = s->queue[j];
            }
            s->queue[--s->queue_count] = nullptr;
            break;
        }
    }
    free_slot(s, op);
    s->current = nullptr;
}

multi_session_operation* multi_session_queue_head(const multi_session* s)
{
    return s != nullptr && s->queue_count != 0 ? s->queue[0]->operation : nullptr;
}

bool multi_session_has_free_slot(const multi_session* s)
{
    for (const multi_session_op_slot& slot : s->op_slots) {
        if (slot.operation == nullptr) {
            return true;
        }
    }
    return false;
}

bool multi_session_join_running(const multi_session* s)
{
    return s != nullptr && s->current != nullptr && s->current->kind == MULTI_OP_JOIN;
}

void multi_session_op_set_settings(multi_session_operation* op, const multi_session_settings* settings,
                                   uint8_t local_index)
{
    if (op == nullptr || settings == nullptr) {
        return;
    }
    if (op->kind == MULTI_OP_CREATE) {
        static_cast<op_create*>(op)->settings = *settings;
        static_cast<op_create*>(op)->local_index = local_index;
    } else if (op->kind == MULTI_OP_MODIFY) {
        static_cast<op_modify*>(op)->settings = *settings;
    }
}

void multi_session_op_set_join_request(multi_session_operation* op, uint8_t request)
{
    if (op != nullptr && op->kind == MULTI_OP_JOIN) {
        static_cast<op_join*>(op)->request = request;
    }
}

int32_t multi_session_join_state(const multi_session* s)
{
    const multi_session_operation* const op = multi_session_queue_head(s);
    return op != nullptr && op->kind == MULTI_OP_JOIN ? static_cast<const op_join*>(op)->join_state : -1;
}

void multi_session_join_answer(multi_session* s, int32_t kind, multi_packet* packet)
{
    multi_session_operation* const op = multi_session_queue_head(s);
    if (op != nullptr && op->kind == MULTI_OP_JOIN) {
        static_cast<op_join*>(op)->answer(kind, packet);
    }
}
