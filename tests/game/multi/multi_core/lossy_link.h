// Shared by the multiplayer core tests that run over the real UDP transport:
// a link below the transport that loses, duplicates and delays datagrams on
// the test clock, then hands the due ones to the socket.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_transport.h"
#include "multi_test_support.h"

namespace multi_test {

// One datagram held back until the test clock reaches `due`.
struct delayed_datagram {
    uint32_t due;
    multi_address to;
    std::vector<uint8_t> bytes;
};

struct lossy_link {
    std::mt19937 random;
    std::vector<delayed_datagram> queue;
    uint32_t oversize = 0;  // datagrams longer than the transport allows
};

// Takes one outgoing datagram at test time `now`: counts it when oversize,
// loses one in five, sends one in twenty twice, and delays each copy by 50
// to 150 ms.
inline void lossy_link_take(lossy_link& link, const multi_address* to, const uint8_t* bytes, uint32_t length,
                            uint32_t now)
{
    if (length > MULTI_DATAGRAM_MAX) {
        ++link.oversize;
    }
    std::uniform_int_distribution<uint32_t> percent(0, 99);
    std::uniform_int_distribution<uint32_t> delay(50, 150);
    if (percent(link.random) < 20) {
        return;  // lost
    }
    const int copies = percent(link.random) < 5 ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
        link.queue.push_back({now + delay(link.random), *to, std::vector<uint8_t>(bytes, bytes + length)});
    }
}

// Hands every datagram whose delay has passed to the real socket.
inline void lossy_link_release_due(lossy_link& link)
{
    const uint32_t now = fake_clock();
    std::lock_guard<std::mutex> guard(multi_transport_mutex());
    for (size_t i = 0; i < link.queue.size();) {
        if (static_cast<int32_t>(now - link.queue[i].due) >= 0) {
            transport_send_raw(&link.queue[i].to, link.queue[i].bytes.data(),
                               static_cast<uint32_t>(link.queue[i].bytes.size()));
            link.queue[i] = std::move(link.queue.back());
            link.queue.pop_back();
        } else {
            ++i;
        }
    }
}

}  // namespace multi_test
