#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "stream2_test_support.h"

namespace {

class stream2_container_test : public stream2_fixture {};

TEST_F(stream2_container_test, definitions_nest_two_deep_and_refuse_misuse)
{
    write_file("d.bin", pattern_bytes(10, 1));
    EXPECT_EQ(stream2_container_end(false, nullptr, 0), nullptr);
    EXPECT_EQ(stream2_container_add_file("d.bin", nullptr, TEST_PRIM, 0, 255, 0, 0, nullptr, nullptr), nullptr);
    EXPECT_FALSE(stream2_container_begin("same", &records, &records, TEST_CONTAINER, false, false, nullptr, 4));

    mempool temp2;
    std::vector<uint8_t> block(64 * 1024);
    temp2.init(block.data(), block.size(), "temp2", 16, 0);
    ASSERT_TRUE(stream2_container_begin("outer", &records, &temp, TEST_CONTAINER, false, false, nullptr, 4));
    ASSERT_TRUE(stream2_container_begin("inner", &records, &temp2, TEST_CONTAINER, false, false, nullptr, 4));
    EXPECT_FALSE(stream2_container_begin("third", &records, &temp, TEST_CONTAINER, false, false, nullptr, 4));
    stream2_prim* const first = stream2_container_add_file("d.bin", nullptr, TEST_PRIM, 0, 255, 0, 0, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(stream2_container_add_file("D.BIN", nullptr, TEST_PRIM, 0, 255, 0, 0, nullptr, nullptr), first);
    stream2_container* const inner = stream2_container_end(false, nullptr, 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->prim_count, 1);
    EXPECT_EQ(temp2.used_bytes(), 0u);  // the builder's tables went back
    stream2_container* const outer = stream2_container_end(false, nullptr, 0);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->prim_count, 0);
    EXPECT_EQ(stream2_container_find("INNER"), inner);
    EXPECT_EQ(stream2_container_count(), 2u);

    // A live name is refused with the message, and nothing is left open.
    g_stream2_errors.clear();
    EXPECT_FALSE(stream2_container_begin("outer", &records, &temp, TEST_CONTAINER, false, false, nullptr, 4));
    ASSERT_EQ(g_stream2_errors.size(), 1u);
    EXPECT_EQ(g_stream2_errors[0],
              "Trying to create a container that already exists (outer)! You probably have created a new asset with a "
              "name that already exists. Aborting!\n");
    EXPECT_FALSE(stream2_container_defining());
    // A missing file leaves the prim out; the definition goes on.
    ASSERT_TRUE(stream2_container_begin("partial", &records, &temp, TEST_CONTAINER, false, false, nullptr, 4));
    EXPECT_EQ(stream2_container_add_file("absent.bin", nullptr, TEST_PRIM, 0, 255, 0, 0, nullptr, nullptr), nullptr);
    EXPECT_NE(stream2_container_add_file("d.bin", nullptr, TEST_PRIM, 0, 255, 0, 0, nullptr, nullptr), nullptr);
    stream2_container* const partial = stream2_container_end(false, nullptr, 0);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->prim_count, 1);
}

TEST_F(stream2_container_test, user_data_is_kept_only_between_one_and_1024_bytes)
{
    const std::vector<uint8_t> data(1025, 7);
    const struct {
        uint32_t size;
        bool kept;
    } cases[] = {{0, false}, {1, true}, {1024, true}, {1025, false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string name = "user" + std::to_string(n++);
        ASSERT_TRUE(stream2_container_begin(name.c_str(), &records, &temp, TEST_CONTAINER, false, false, nullptr, 1));
        stream2_container* const made = stream2_container_end(false, data.data(), c.size);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->user_data != nullptr, c.kept);
        EXPECT_EQ(made->user_data_size, c.kept ? c.size : 0u);
    }
}

TEST_F(stream2_container_test, status_follows_the_flags)
{
    stream2_container c{};
    const struct {
        uint16_t flags;
        int32_t status;
    } cases[] = {
        {0, STREAM2_STATUS_NOT_LOADED},
        {STREAM2_QUEUED, STREAM2_STATUS_LOADING},
        {STREAM2_LOADED, STREAM2_STATUS_LOADED},
        {STREAM2_LOADED | STREAM2_UNLOAD_PENDING, STREAM2_STATUS_UNLOADING},
        {STREAM2_ABORT | STREAM2_UNLOAD_PENDING, STREAM2_STATUS_ABORTING},
        {STREAM2_ABORT | STREAM2_RESTART, STREAM2_STATUS_LOADING},
        {STREAM2_FAILED | STREAM2_ABORT | STREAM2_LOADED, STREAM2_STATUS_FAILED},
    };
    for (const auto& k : cases) {
        c.flags = k.flags;
        EXPECT_EQ(stream2_container_get_status(&c), k.status) << std::hex << k.flags;
    }
    EXPECT_EQ(stream2_container_get_status(nullptr), STREAM2_STATUS_NOT_LOADED);
    EXPECT_EQ(stream2_container_get_ref_count(nullptr), 0);
    EXPECT_FALSE(stream2_container_request(nullptr));
}

TEST_F(stream2_container_test, fit_check_drops_the_least_referenced_optional_prim)
{
    write_file("big.bin", pattern_bytes(600, 1));
    write_file("opt_small.bin", pattern_bytes(300, 2));
    write_file("opt_large.bin", pattern_bytes(500, 3));
    allocator.largest_cpu = 1200;
    ASSERT_TRUE(stream2_container_begin("fit", &records, &temp, TEST_CONTAINER, false, false, nullptr, 4));
    stream2_container_add_file("big.bin", nullptr, TEST_PRIM, 0, 2, 0, 0, nullptr, nullptr);
    stream2_prim* const small = stream2_container_add_file("opt_small.bin", nullptr, TEST_PRIM, 0, 2, 0,
                                                           STREAM2_PRIM_OPTIONAL, nullptr, nullptr);
    stream2_prim* const large = stream2_container_add_file("opt_large.bin", nullptr, TEST_PRIM, 0, 2, 0,
                                                           STREAM2_PRIM_OPTIONAL, nullptr, nullptr);
    stream2_container* const c = stream2_container_end(false, nullptr, 0);
    ASSERT_NE(c, nullptr);
    // 600 + 304 + 500 exceeds 1,200: the larger optional prim goes.
    EXPECT_EQ(large->flags & STREAM2_PRIM_REMOVED, STREAM2_PRIM_REMOVED);
    EXPECT_EQ(small->flags & STREAM2_PRIM_REMOVED, 0);
    // The mark only advises: whether the group is placed is the allocator's
    // answer at load time.
    ASSERT_TRUE(stream2_container_request(c));
    settle();
    EXPECT_EQ(stream2_container_get_status(c), STREAM2_STATUS_LOADED);

    // enable_prim works only on an unreferenced, idle container.
    EXPECT_FALSE(stream2_container_enable_prim(c, "opt_small.bin", false));
    stream2_container_release(c);
    settle();
    EXPECT_TRUE(stream2_container_enable_prim(c, "opt_small.bin", false));
    EXPECT_FALSE(stream2_container_enable_prim(c, "no_such.bin", false));
    uint64_t cpu = 0;
    uint64_t gpu = 0;
    stream2_container_group_size(c, 2, 0, &cpu, &gpu);
    EXPECT_EQ(cpu, 600u);
    EXPECT_EQ(gpu, 0u);
}

}  // namespace

namespace {

// A permanent allocator too small for the prim tables and the shared prim
// pool fails the start-up instead of failing every definition later.
TEST_F(stream2_container_test, start_up_without_room_for_the_prim_tables_fails)
{
    std::vector<uint8_t> small(64 * 1024);
    mempool tiny(small.data(), small.size(), "tiny permanent", 16, 0);
    stream2_init_params params;
    params.permanent = &tiny;
    params.pool_manager = common_page_pool();
    params.shared_prim_slots = 1000;
    params.prim_by_container_slots = 1000;
    EXPECT_FALSE(stream2_init(&params));
    params.permanent = &permanent;
    EXPECT_TRUE(stream2_init(&params));
}

struct listed {
    int id;
    std::string name;
};

// The one list of names that the definition files and the game's
// registrations share: ids in range and unique, names unique without regard
// to case (the lookups ignore it) and short enough for a definition file.
TEST(stream2_type_names, ids_and_names_are_unique)
{
    const std::vector<listed> containers = {
#define STREAM2_CONTAINER_TYPE(id, name) {id, name},
#include "lib/jolib/stream2/stream2_type_names.inc"
    };
    const std::vector<listed> prims = {
#define STREAM2_PRIM_TYPE(id, name) {id, name},
#include "lib/jolib/stream2/stream2_type_names.inc"
    };
    const std::vector<listed> allocators = {
#define STREAM2_ALLOCATOR_NAME(id, name) {id, name},
#include "lib/jolib/stream2/stream2_type_names.inc"
    };
    EXPECT_EQ(containers.size(), 42u);
    EXPECT_EQ(prims.size(), 44u);
    for (const auto* list : {&containers, &prims, &allocators}) {
        std::set<int> ids;
        std::set<std::string> names;
        for (const listed& e : *list) {
            EXPECT_TRUE(e.id >= 1 && e.id <= 254) << e.name;
            EXPECT_TRUE(ids.insert(e.id).second) << e.id;
            std::string folded = e.name;
            for (char& ch : folded) {
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            }
            EXPECT_TRUE(names.insert(folded).second) << e.name;
            EXPECT_LE(e.name.size(), STREAM2_ASM_NAME_MAX);
        }
    }
}

}  // namespace
