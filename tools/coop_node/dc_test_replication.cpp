#include "coop_node/dc_test_replication.h"

#include "coop_node/dc_test_body.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/delta_compression/dc_registration.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_transport.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/multi_wait.h"

namespace {
constexpr uint32_t SYNCED_SYSTEMS = 4;
constexpr uint32_t SYNCED_MEMBERS = 16;
constexpr uint64_t SYNCED_BYTES = 64 * 1024;
}  // namespace

dc_test_replication::dc_test_replication() = default;

dc_test_replication::~dc_test_replication()
{
    stop();
}

bool dc_test_replication::start(multi_session* session, uint8_t type_id)
{
    stop();
    block_.assign(DC_ENGINE_POOL_BYTES, 0);
    pool_ = std::make_unique<mempool>(block_.data(), block_.size(), "dc test replication", 16, 0);
    if (!dc_register_all_types(pool_.get()) || !dc_test_body_register(type_id)) {
        return false;
    }
    started_ = true;
    if (session == nullptr) {
        return true;
    }
    if (!synced_system_pool_ready()) {
        synced_block_.assign(SYNCED_BYTES, 0);
        synced_pool_ = std::make_unique<mempool>(synced_block_.data(), synced_block_.size(), "dc test synced", 16, 0);
        if (!synced_system_pool_init(synced_pool_.get(), SYNCED_SYSTEMS, SYNCED_MEMBERS)) {
            return false;
        }
        made_synced_pool_ = true;
    }
    system_ = synced_system_find_or_create_by_id(DC_REPLICATION_SYSTEM_ID, session, false);
    if (system_ == nullptr) {
        return false;
    }
    synced_system_start(system_, 2);
    return true;
}

void dc_test_replication::stop()
{
    if (started_) {
        // Delayed object events wait as polled waits: they end first.
        multi_wait_cancel_all();
        dc_unregister_all_types(pool_.get());
        dc_test_body_unregister();
        started_ = false;
    }
    if (system_ != nullptr) {
        synced_system_reset(system_);
        system_ = nullptr;
    }
    if (made_synced_pool_) {
        synced_system_pool_release();
        made_synced_pool_ = false;
    }
    pool_.reset();
    block_.clear();
    synced_pool_.reset();
    synced_block_.clear();
}

dc_test_local_session::~dc_test_local_session()
{
    stop();
}

bool dc_test_local_session::start(uint8_t type_id)
{
    stop();
    multi_core_start();
    started_ = true;
    const multi_address none = multi_address_udp(0, 0);
    local = multi_connection_create(&none, 0, &session, nullptr, true);
    if (local == nullptr) {
        return false;
    }
    multi_session_ring_add(&session, local);
    session.local = local;
    multi_session_set_current(&session);
    return replication.start(&session, type_id);
}

void dc_test_local_session::stop()
{
    if (!started_) {
        return;
    }
    replication.stop();
    multi_session_set_current(nullptr);
    multi_core_stop();
    local = nullptr;
    started_ = false;
}
