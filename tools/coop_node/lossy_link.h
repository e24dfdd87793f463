// A link below the co-op transport that loses, duplicates and delays
// datagrams on the caller's clock, then hands the due ones to the socket.
// The headless node runs its traffic through it, and so do the tests that
// drive the real UDP transport; the random source is seeded by its owner,
// so a run can be repeated.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "game/multi/multi_core/multi_transport.h"
#include "platform/os/os.h"

struct lossy_link_config {
    uint32_t drop_percent = 20;
    uint32_t duplicate_percent = 5;
    uint32_t delay_min_ms = 50;  // each copy waits a random time in [min, max]
    uint32_t delay_max_ms = 150;
};

// One datagram held back until the clock reaches `due`.
struct delayed_datagram {
    uint32_t due;
    multi_address to;
    std::vector<uint8_t> bytes;
};

struct lossy_link {
    lossy_link_config config;
    std::mt19937 random;
    std::vector<delayed_datagram> queue;
    uint32_t oversize = 0;   // datagrams longer than the transport allows
    uint32_t drop_next = 0;  // datagrams still to lose on purpose, before any chance is drawn
    uint32_t dropped_on_purpose = 0;
};

// Takes one outgoing datagram at time `now`: counts it when oversize, loses
// it (on purpose while `drop_next` says so, else by chance), or queues one copy (two when duplicated), each with its
// own delay, so that copies overtake each other.
inline void lossy_link_take(lossy_link& link, const multi_address* to, const uint8_t* bytes, uint32_t length,
                            uint32_t now)
{
    if (length > MULTI_DATAGRAM_MAX) {
        ++link.oversize;
    }
    if (link.drop_next != 0) {
        --link.drop_next;
        ++link.dropped_on_purpose;
        return;
    }
    std::uniform_int_distribution<uint32_t> percent(0, 99);
    std::uniform_int_distribution<uint32_t> delay(link.config.delay_min_ms, link.config.delay_max_ms);
    if (percent(link.random) < link.config.drop_percent) {
        return;  // lost
    }
    const int copies = percent(link.random) < link.config.duplicate_percent ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
        link.queue.push_back({now + delay(link.random), *to, std::vector<uint8_t>(bytes, bytes + length)});
    }
}

// Hands every datagram whose delay has passed at `now` to the socket; the
// number the socket took.
inline uint32_t lossy_link_release_due(lossy_link& link, uint32_t now)
{
    uint32_t sent = 0;
    os_critical_section_scope guard(multi_transport_mutex());
    for (size_t i = 0; i < link.queue.size();) {
        if (static_cast<int32_t>(now - link.queue[i].due) >= 0) {
            const delayed_datagram& d = link.queue[i];
            sent += transport_send_raw(&d.to, d.bytes.data(), static_cast<uint32_t>(d.bytes.size())) ? 1 : 0;
            link.queue[i] = std::move(link.queue.back());
            link.queue.pop_back();
        } else {
            ++i;
        }
    }
    return sent;
}
