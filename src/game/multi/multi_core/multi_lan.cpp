#include "game/multi/multi_core/multi_lan.h"

#include <cstring>
#include <new>

#include "game/gamewide/game_state.h"
#include "game/interface/localization/localization.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_join.h"
#include "game/multi/multi_core/multi_send.h"
#include "game/multi/multi_game/coop_session.h"
#include "lib/jolib/util/memory/virtual_mempool.h"

namespace {

constexpr uint32_t NAME_READ_CHARS = 256;

struct browser {
    virtual_mempool* pool = nullptr;
    findserver_entry* free_ring = nullptr;
    findserver_entry* found_ring = nullptr;  // first entry; the ring is in arrival order
    uint8_t count = 0;
    uint32_t counter = 0;
    bool running = false;
    bool changed = false;
    timestamp ping_timer{-1};
};
browser g_browser;
timestamp_realtime g_pong_timer{-1};

void ring_push_back(findserver_entry** ring, findserver_entry* e)
{
    if (*ring == nullptr) {
        e->next = e;
        e->prev = e;
        *ring = e;
        return;
    }
    findserver_entry* const last = (*ring)->prev;
    e->prev = last;
    e->next = *ring;
    last->next = e;
    (*ring)->prev = e;
}

void ring_unlink(findserver_entry** ring, findserver_entry* e)
{
    if (e->next == e) {
        *ring = nullptr;
    } else {
        e->prev->next = e->next;
        e->next->prev = e->prev;
        if (*ring == e) {
            *ring = e->next;
        }
    }
    e->next = nullptr;
    e->prev = nullptr;
}

template <class visit>
findserver_entry* find_entry(visit&& v)
{
    findserver_entry* e = g_browser.found_ring;
    for (uint32_t i = 0; e != nullptr && i < g_browser.count; ++i, e = e->next) {
        if (v(e)) {
            return e;
        }
    }
    return nullptr;
}

// Version, the 7 bits that must be 0 and the reply flag; false when the
// message is too short or the bits are not 0.
bool read_head(multi_packet* packet, multi_sender* sender, uint8_t* reply)
{
    bitstream* const s = &packet->stream;
    if (sender == nullptr || sender->connection != nullptr || bitstream_remaining_bits(s) < 40) {
        return false;
    }
    uint32_t version = 0;
    bitstream_read_bytes(s, &version, 4);
    uint8_t zero = 0;
    if (bitstream_remaining_bits(s) >= 7) {
        bitstream_read_bits(s, &zero, 7);
        if (zero != 0) {
            return false;
        }
    }
    *reply = 0;
    bitstream_read_bits(s, reply, 1);
    return true;
}

bool begin_head(multi_packet* p, uint8_t type, bool reply)
{
    if (!multi_packet_begin(p, type)) {
        return false;
    }
    const uint32_t version = MULTI_PROTOCOL_VERSION;
    const uint8_t zero = 0;
    const uint8_t flag = reply ? 1 : 0;
    bitstream_write_bytes(&p->stream, &version, 4);
    bitstream_write_bits(&p->stream, &zero, 7);
    bitstream_write_bits(&p->stream, &flag, 1);
    return true;
}

}  // namespace

void findserver_start()
{
    multi_core_start();
    if (g_browser.pool == nullptr) {
        g_browser.pool = common_page_pool()->pool_manager_get_pool("findserver_pool", FINDSERVER_POOL_BYTES);
    }
    g_browser.free_ring = nullptr;
    g_browser.found_ring = nullptr;
    void* const block =
        g_browser.pool != nullptr ? g_browser.pool->alloc(sizeof(findserver_entry) * FINDSERVER_ENTRIES, 16) : nullptr;
    if (block != nullptr && block != ALLOCATOR_EMPTY_ALLOC) {
        findserver_entry* const entries = static_cast<findserver_entry*>(block);
        for (uint32_t i = 0; i < FINDSERVER_ENTRIES; ++i) {
            ring_push_back(&g_browser.free_ring, new (&entries[i]) findserver_entry());
        }
    }
    g_browser.count = 0;
    g_browser.counter = 0;
    g_browser.running = true;
    g_browser.changed = true;
    timestamp_init_unset(&g_browser.ping_timer);
}

void findserver_update()
{
    if (!g_browser.running) {
        return;
    }
    multi_process();
    if (!timestamp_valid(g_browser.ping_timer) || timestamp_elapsed(g_browser.ping_timer)) {
        lan_send_ping(false);
        timestamp_set(&g_browser.ping_timer, FINDSERVER_PING_MS);
    }
    for (findserver_entry* e = find_entry([](findserver_entry* f) { return timestamp_elapsed(f->expiry); });
         e != nullptr; e = find_entry([](findserver_entry* f) { return timestamp_elapsed(f->expiry); })) {
        ring_unlink(&g_browser.found_ring, e);
        ring_push_back(&g_browser.free_ring, e);
        --g_browser.count;
        g_browser.changed = true;
    }
}

void findserver_stop()
{
    if (g_browser.pool == nullptr) {
        return;
    }
    common_page_pool()->pool_manager_release_pool(g_browser.pool);
    g_browser = browser{};
    g_browser.changed = true;
    multi_core_stop();
}

void findserver_pause()
{
    g_browser.running = false;
}

bool findserver_running()
{
    return g_browser.running;
}

uint8_t findserver_count()
{
    return g_browser.count;
}

const findserver_entry* findserver_entry_at(uint8_t position)
{
    uint32_t i = 0;
    return find_entry([&](findserver_entry*) { return i++ == position; });
}

bool findserver_list_changed()
{
    return g_browser.changed;
}

void findserver_clear_list_changed()
{
    g_browser.changed = false;
}

bool findserver_join(uint32_t number)
{
    const findserver_entry* const e =
        find_entry([&](findserver_entry* f) { return (f->number & 0xFFu) == (number & 0xFFu); });
    if (e == nullptr) {
        return false;
    }
    coop_join_by_description(&e->description);
    return true;
}

void lan_send_ping(bool reply)
{
    multi_packet p;
    if (begin_head(&p, MULTI_TYPE_PING, reply)) {
        multi_send_broadcast(&p);
        multi_send_broadcast(&p);
    }
}

bool lan_write_pong(multi_packet* p, const multi_session* s)
{
    if (s == nullptr || !begin_head(p, MULTI_TYPE_PONG, false)) {
        return false;
    }
    multi_write_wstring(p, s->host != nullptr ? s->host->name : u"");
    multi_session_description_write(p, &s->description);
    return true;
}

void lan_send_pong(const multi_address*, const multi_session* s, bool reply)
{
    multi_packet p;
    if (!reply && lan_write_pong(&p, s)) {
        multi_send_broadcast(&p);
    }
}

void lan_ping_handle_message(multi_packet* packet, multi_sender* sender)
{
    uint8_t reply = 0;
    if (!read_head(packet, sender, &reply) || reply != 0) {
        return;
    }
    const multi_session* const s = multi_session_get_listening();
    if (s == nullptr || !multi_session_is_lan(s) || !multi_session_is_joinable(s, nullptr) ||
        s->description.settings.permission > 1) {
        return;
    }
    // Browsers ping once a second: a faster stream of pings must not turn
    // this machine into a broadcaster.
    if (timestamp_valid(g_pong_timer) && !timestamp_realtime_elapsed(g_pong_timer)) {
        return;
    }
    timestamp_realtime_set(&g_pong_timer, LAN_PONG_MIN_MS);
    lan_send_pong(sender->address, s, false);
}

void lan_pong_handle_message(multi_packet* packet, multi_sender* sender)
{
    uint8_t reply = 0;
    if (!read_head(packet, sender, &reply) || reply != 0 || g_browser.pool == nullptr) {
        return;
    }
    char16_t name[NAME_READ_CHARS];
    multi_read_wstring(packet, name, NAME_READ_CHARS);
    name[NAME_READ_CHARS - 1] = 0;
    multi_session_description description;
    multi_session_description_read(packet, &description);
    if ((description.settings.flags & MULTI_SESSION_FLAG_LAN) == 0 || game_state_get_current() != GAME_STATE_TITLE) {
        return;
    }
    findserver_entry* e =
        find_entry([&](findserver_entry* f) { return multi_session_description_equal(&f->description, &description); });
    if (e == nullptr) {
        if (g_browser.count >= FINDSERVER_ENTRIES || g_browser.free_ring == nullptr) {
            return;
        }
        e = g_browser.free_ring;
        ring_unlink(&g_browser.free_ring, e);
        std::memcpy(e->host_name, name, sizeof(e->host_name));
        e->host_name[FINDSERVER_NAME_CHARS - 1] = 0;
        const char16_t* const type = localization_get_string_w("MP_TYPE", u"#Multiplayer");
        uint32_t i = 0;
        for (; type != nullptr && type[i] != 0 && i + 1 < FINDSERVER_TYPE_CHARS; ++i) {
            e->type_text[i] = type[i];
        }
        e->type_text[i] = 0;
        multi_session_description_copy(&e->description, &description);
        e->number = g_browser.counter++;
        ring_push_back(&g_browser.found_ring, e);
        ++g_browser.count;
        g_browser.changed = true;
    }
    timestamp_set(&e->expiry, FINDSERVER_EXPIRY_MS);
}
