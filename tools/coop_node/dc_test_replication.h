// What a test process needs before it can make replication entries: the
// engine's pool and registry with the test body registered under a chosen
// type id and, for a session, the replication synced system (id 1) joined
// and started here at value 2. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/multi/multi_core/multi_session.h"
#include "lib/jolib/util/memory/mempool.h"

struct multi_connection;
struct synced_system;

class dc_test_replication {
public:
    dc_test_replication();
    ~dc_test_replication();
    dc_test_replication(const dc_test_replication&) = delete;
    dc_test_replication& operator=(const dc_test_replication&) = delete;

    // False when the registry or the synced system cannot be set up.
    bool start(multi_session* session, uint8_t type_id);
    // Drops the entries, the registry and the synced system (and the
    // synced-system pool when start made it).
    void stop();

    synced_system* system() const { return system_; }

private:
    std::vector<uint8_t> block_;
    std::unique_ptr<mempool> pool_;
    std::vector<uint8_t> synced_block_;
    std::unique_ptr<mempool> synced_pool_;
    synced_system* system_ = nullptr;
    bool made_synced_pool_ = false;
    bool started_ = false;
};

/// The multiplayer core started with a session of one member, this machine
/// (index 0), made current, and replication running in it: objects whose
/// entries name another controller are then owned elsewhere.
class dc_test_local_session {
public:
    dc_test_local_session() = default;
    ~dc_test_local_session();
    dc_test_local_session(const dc_test_local_session&) = delete;
    dc_test_local_session& operator=(const dc_test_local_session&) = delete;

    bool start(uint8_t type_id);
    // Replication, the current session and the core, in that order.
    void stop();

    multi_session session;
    multi_connection* local = nullptr;
    dc_test_replication replication;

private:
    bool started_ = false;
};
