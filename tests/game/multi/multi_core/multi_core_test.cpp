#include "game/multi/multi_core/multi_core.h"

#include <gtest/gtest.h>

#include "game/multi/multi_game/machinima.h"
#include "lib/jolib/util/memory/mempool.h"
#include "multi_session_support.h"
#include "platform/os/os.h"

namespace {

using multi_test::bytes;

class multi_core_test : public multi_test::core_fixture {
protected:
    void SetUp() override
    {
        core_fixture::SetUp();
        memory_create_core_pools();
        multi_core_stop();
        multi_test::sent_datagrams().clear();
        transport_set_impairment(&multi_test::capture_datagram, nullptr);
        multi_set_local_ipv4(multi_test::LOCAL_IPV4);
    }
    void TearDown() override
    {
        multi_core_stop();
        multi_set_local_ipv4(0);
        transport_set_impairment(nullptr, nullptr);
        core_fixture::TearDown();
    }
};

TEST_F(multi_core_test, the_pass_does_nothing_before_the_start_and_after_the_stop)
{
    ASSERT_TRUE(transport_init_any_port(nullptr));
    const uint8_t datagram[4] = {0, 1, 0xFF, 0xFF};
    const multi_address from = multi_address_udp(multi_test::LOCAL_IPV4, 9000);
    const auto queue_one = [&] {
        os_critical_section_scope guard(multi_transport_mutex());
        transport_queue_put(datagram, sizeof(datagram), &from);
    };
    queue_one();
    multi_process();
    EXPECT_TRUE(transport_queue_has_data());  // nothing received
    EXPECT_TRUE(multi_test::sent_datagrams().empty());
    EXPECT_EQ(multi_get_local_connection(), nullptr);
    multi_core_start();
    multi_process();
    EXPECT_FALSE(transport_queue_has_data());
    multi_core_stop();
    queue_one();
    multi_core_stop();  // a second stop does nothing
    multi_process();
    EXPECT_TRUE(transport_queue_has_data());
    EXPECT_TRUE(multi_test::sent_datagrams().empty());
    transport_shutdown();
}

TEST_F(multi_core_test, a_second_start_keeps_one_set_of_structures)
{
    multi_core_start();
    v_allocator* const pool = multi_allocator();
    ASSERT_NE(pool, nullptr);
    const uint64_t used = pool->used_bytes();
    EXPECT_GT(used, 0u);
    multi_session* const first = multi_session_create();
    multi_core_start();
    EXPECT_EQ(pool->used_bytes(), used);
    EXPECT_EQ(multi_session_at(0), first);
    EXPECT_EQ(multi_max_connections(), 2u);
}

TEST_F(multi_core_test, a_release_to_the_mark_keeps_what_the_start_made)
{
    multi_core_start();
    v_allocator* const pool = multi_allocator();
    const uint64_t marked = pool->used_bytes();
    ASSERT_NE(pool->alloc(4096, 16), nullptr);
    ASSERT_TRUE(pool->release_to(ALLOCATOR_MARK));
    EXPECT_EQ(pool->used_bytes(), marked);
    // The sessions and synced systems are still there and usable.
    multi_session* const s = multi_session_create();
    ASSERT_NE(s, nullptr);
    const multi_session_settings settings = multi_test::lan_settings();
    multi_session_set_current(s);
    EXPECT_EQ(multi_session_host(s, &settings), MULTI_DONE);
    EXPECT_NE(s->member_system, nullptr);
    EXPECT_EQ(multi_get_local_connection(), s->local);
}

TEST_F(multi_core_test, co_op_memory_is_emptied_each_way)
{
    multi_core_set_memory_mode(MULTI_MEMORY_COOP);
    v_mempool_base* const coop = memory_coop_alloc_pool();
    ASSERT_NE(coop, nullptr);
    // The record pools of the "multiplayer" group took their storage first.
    const uint64_t record_pools = coop->used_bytes();
    ASSERT_NE(coop->alloc(1000, 16), nullptr);
    multi_core_set_memory_mode(MULTI_MEMORY_COOP);  // unchanged: nothing happens
    EXPECT_EQ(coop->used_bytes(), record_pools + 1000u);
    multi_core_set_memory_mode(MULTI_MEMORY_NONE);
    EXPECT_EQ(coop->used_bytes(), 0u);
    EXPECT_EQ(coop->alloc(16, 16), nullptr);  // closed
    multi_core_set_memory_mode(MULTI_MEMORY_COOP);
    EXPECT_EQ(coop->used_bytes(), record_pools);
    EXPECT_NE(coop->alloc(16, 16), nullptr);
    EXPECT_EQ(multi_allocator(), coop);
    multi_core_set_memory_mode(MULTI_MEMORY_NONE);
}

TEST_F(multi_core_test, the_first_stop_phase_ends_the_sessions_the_second_releases)
{
    multi_core_start();
    multi_session* const s = multi_session_create();
    const multi_session_settings settings = multi_test::lan_settings();
    ASSERT_EQ(multi_session_host(s, &settings), MULTI_DONE);
    multi_core_stop_begin();
    // The LAN session ends within the first pass.
    EXPECT_EQ(s->target_state, MULTI_SESSION_OFFLINE);
    multi_process();
    EXPECT_TRUE(multi_core_all_sessions_idle());
    multi_core_stop_finish();
    EXPECT_FALSE(multi_core_running());
    EXPECT_FALSE(multi_session_pool_ready());
    EXPECT_FALSE(synced_system_pool_ready());
    EXPECT_EQ(multi_core_memory_mode(), MULTI_MEMORY_NONE);
}

TEST_F(multi_core_test, co_op_is_active_once_every_partner_has_started)
{
    multi_core_start();
    multi_session* const s = multi_session_create();
    multi_session_set_current(s);
    const multi_session_settings settings = multi_test::lan_settings();
    ASSERT_EQ(multi_session_host(s, &settings), MULTI_DONE);
    EXPECT_FALSE(multi_is_coop_active());  // alone
    const multi_address address = multi_address_udp(multi_test::LOCAL_IPV4, 5001);
    multi_connection* const partner = multi_connection_create(&address, 1, s, nullptr, false);
    multi_connection_make_live(partner);
    multi_session_add_member(s, partner);
    EXPECT_FALSE(multi_is_coop_active());  // the partner has not started
    synced_system_member* const record = &s->member_system->members[1];
    record->joined = 1;
    record->started = 1;
    record->value = 0;
    EXPECT_FALSE(multi_is_coop_active());
    record->value = 1;
    EXPECT_TRUE(multi_is_coop_active());
    EXPECT_EQ(multi_get_local_connection_index(), 0);
}

}  // namespace
