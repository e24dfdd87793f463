// Shared pieces of the streaming container and queue tests: a streaming
// allocator whose answers a test scripts, prim types that count their load
// and unload calls and keep the bytes they were given, and a fixture that
// starts the file layer, the asynchronous reader and the streaming system
// over a fresh content folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "content_write/stream2_write.h"
#include "lib/jolib/cfile/io_async.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/stream2/stream2_asm.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/stream2/stream2_queue.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "platform/os/os.h"
#include "support/content_dir.h"

/// A streaming allocator that answers from a script (placed when the script
/// is empty) and places from its own block, one stack of allocations.
class scripted_allocator : public stream2_allocator {
public:
    explicit scripted_allocator(uint64_t bytes = 4u << 20) : m_block(bytes)
    {
        m_pool.init(m_block.data(), m_block.size(), "scripted", 16, 0);
    }
    void release() override {}
    void notify(uint64_t, uint64_t, uint64_t) override {}
    bool can_alloc(uint64_t, uint64_t, uint64_t, uint64_t) override { return true; }
    void largest_alloc(uint64_t* cpu, uint64_t* gpu) override
    {
        *cpu = largest_cpu;
        *gpu = largest_gpu;
    }
    bool is_empty() override { return outstanding == 0; }
    bool overlaps_cpu(const void*, const void*) override { return false; }
    bool overlaps_gpu(const void*, const void*) override { return false; }
    uint64_t cpu_size() override { return m_block.size(); }
    uint64_t gpu_size() override { return 0; }
    int kind() override { return STREAM2_ALLOCATOR_KIND_POOL; }
    int alloc(uint64_t cpu_bytes, uint64_t cpu_align, void** cpu_handle, uint64_t gpu_bytes, uint64_t gpu_align,
              void** gpu_handle, const char*, const char*, stream2_container*) override
    {
        ++alloc_calls;
        *cpu_handle = nullptr;
        *gpu_handle = nullptr;
        int answer = STREAM2_ALLOC_PLACED;
        if (!script.empty()) {
            answer = script.front();
            script.pop_front();
        }
        if (answer != STREAM2_ALLOC_PLACED) {
            return answer;
        }
        *cpu_handle = m_pool.alloc(cpu_bytes + 1, cpu_align);
        *gpu_handle = gpu_bytes != 0 ? m_pool.alloc(gpu_bytes, gpu_align) : nullptr;
        ++outstanding;
        return STREAM2_ALLOC_PLACED;
    }
    void on_loaded(void*, void*, const char*) override { ++loaded_notices; }
    void addresses(void* cpu_handle, void** cpu_address, void* gpu_handle, void** gpu_address) override
    {
        if (cpu_address != nullptr) {
            *cpu_address = cpu_handle;
        }
        if (gpu_address != nullptr) {
            *gpu_address = gpu_handle;
        }
    }
    void free(void* cpu_handle, void*, const char*) override
    {
        if (cpu_handle != nullptr) {
            ++frees;
            --outstanding;
            if (outstanding == 0) {
                m_pool.release_all();
            }
        }
    }
    bool lock() override { return true; }
    bool unlock(bool) override { return true; }

    std::deque<int> script;
    uint64_t largest_cpu = 1u << 20;
    uint64_t largest_gpu = 1u << 20;
    int alloc_calls = 0;
    int frees = 0;
    int outstanding = 0;
    int loaded_notices = 0;

private:
    std::vector<uint8_t> m_block;
    mempool m_pool;
};

/// What the counting prim types saw.
struct prim_log {
    int loads = 0;
    int unloads = 0;
    std::vector<std::string> order;                   // names in load order
    std::map<std::string, std::vector<uint8_t>> cpu;  // "<container>/<prim>" -> bytes
    std::map<std::string, std::vector<uint8_t>> gpu;
    bool fail_next = false;
    uint64_t* clock = nullptr;  // advanced by clock_step per load when set
    uint64_t clock_step = 0;
};
inline prim_log g_prim_log;

inline bool counting_load(const char* name, stream2_container* c, void* cpu, uint64_t cpu_size, void* gpu,
                          uint64_t gpu_size)
{
    if (g_prim_log.fail_next) {
        g_prim_log.fail_next = false;
        return false;
    }
    ++g_prim_log.loads;
    g_prim_log.order.emplace_back(name);
    const std::string key = std::string(c->name) + "/" + name;
    const auto* b = static_cast<const uint8_t*>(cpu);
    g_prim_log.cpu[key] = cpu != nullptr ? std::vector<uint8_t>(b, b + cpu_size) : std::vector<uint8_t>{};
    if (gpu != nullptr) {
        const auto* g = static_cast<const uint8_t*>(gpu);
        g_prim_log.gpu[key] = std::vector<uint8_t>(g, g + gpu_size);
    }
    if (g_prim_log.clock != nullptr) {
        *g_prim_log.clock += g_prim_log.clock_step;
    }
    return true;
}

inline void counting_unload(const char*, stream2_container*, void*, uint64_t)
{
    ++g_prim_log.unloads;
}

// Ids of the test registrations.
constexpr uint8_t TEST_ALLOCATOR = 1;
constexpr uint8_t TEST_OTHER_ALLOCATOR = 2;
constexpr uint8_t TEST_BUFFER_ALLOCATOR = 3;
constexpr uint8_t TEST_PRIM = 1;       // one file
constexpr uint8_t TEST_PAIR_PRIM = 2;  // ".ctest" + ".gtest", gpu part in the gpu block
constexpr uint8_t TEST_FAL_PRIM = 3;   // free after load
constexpr uint8_t TEST_CONTAINER = 1;
constexpr uint8_t TEST_SLICED_CONTAINER = 2;  // time-sliced, 750 microseconds
constexpr uint8_t TEST_ZONE_CONTAINER = 3;    // prepackaged: stubs of an owner file

inline std::vector<uint8_t> pattern_bytes(size_t size, uint8_t seed)
{
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i) {
        b[i] = static_cast<uint8_t>(i * 13 + seed);
    }
    return b;
}

inline std::vector<std::string> g_stream2_errors;
inline void record_stream2_error(const char* text)
{
    g_stream2_errors.emplace_back(text);
}

class stream2_fixture : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        thread_table_init(nullptr, nullptr);
        m_io_block.resize(1 << 20);
        m_io_pool.init(m_io_block.data(), m_io_block.size(), "io records", 16, 0);
        ASSERT_TRUE(io_system_start(&m_io_pool, 256));
        m_permanent_block.resize(24u << 20);
        permanent.init(m_permanent_block.data(), m_permanent_block.size(), "permanent", 16, 0);
        m_temp_block.resize(1u << 20);
        temp.init(m_temp_block.data(), m_temp_block.size(), "temp", 16, 0);
        m_record_block.resize(1u << 20);
        records.init(m_record_block.data(), m_record_block.size(), "records", 16, 0);

        g_prim_log = prim_log{};
        g_stream2_errors.clear();
        stream2_allocators_shutdown();
        stream2_types_clear();
        stream2_set_clock(nullptr);
        stream2_set_memory_wait_hook(nullptr);
        stream2_init_params params;
        params.permanent = &permanent;
        params.pool_manager = common_page_pool();
        params.shared_prim_slots = 1000;
        params.prim_by_container_slots = 1000;
        params.error_hook = record_stream2_error;
        ASSERT_TRUE(stream2_init(&params));

        register_allocator(&allocator, TEST_ALLOCATOR, "test allocator");
        register_allocator(&other_allocator, TEST_OTHER_ALLOCATOR, "other allocator");
        register_allocator(&buffer_allocator, TEST_BUFFER_ALLOCATOR, "buffer allocator");
        buffer_allocator.largest_cpu = 64 * 1024;

        stream2_prim_type_desc one;
        one.id = TEST_PRIM;
        one.name = "test prim";
        one.load = counting_load;
        one.unload = counting_unload;
        one.cpu_alignment = 16;
        ASSERT_TRUE(stream2_prim_type_register(&one, &permanent));
        stream2_prim_type_desc pair;
        pair.id = TEST_PAIR_PRIM;
        pair.name = "test pair";
        pair.cpu_extension[0] = ".ctest";
        pair.gpu_extension[0] = ".gtest";
        pair.load = counting_load;
        pair.unload = counting_unload;
        pair.cpu_alignment = 8;
        pair.gpu_alignment = 16;
        pair.flags = STREAM2_PTYPE_GPU_BLOCK;
        ASSERT_TRUE(stream2_prim_type_register(&pair, &permanent));
        stream2_prim_type_desc fal = one;
        fal.id = TEST_FAL_PRIM;
        fal.name = "test free after load";
        fal.flags = STREAM2_PTYPE_FREE_AFTER_LOAD;
        ASSERT_TRUE(stream2_prim_type_register(&fal, &permanent));

        stream2_container_type_desc plain;
        plain.id = TEST_CONTAINER;
        plain.name = "test container";
        plain.default_allocator = TEST_ALLOCATOR;
        ASSERT_TRUE(stream2_container_type_register(&plain, &permanent));
        stream2_container_type_desc sliced = plain;
        sliced.id = TEST_SLICED_CONTAINER;
        sliced.name = "test sliced";
        sliced.flags = STREAM2_CTYPE_TIME_SLICED;
        sliced.time_budget_us = 750;
        ASSERT_TRUE(stream2_container_type_register(&sliced, &permanent));
        stream2_container_type_desc zone = plain;
        zone.id = TEST_ZONE_CONTAINER;
        zone.name = "test zone";
        zone.prepackaged_allocator = TEST_BUFFER_ALLOCATOR;
        ASSERT_TRUE(stream2_container_type_register(&zone, &permanent));
    }

    void TearDown() override
    {
        io_set_read_hook(nullptr);
        io_system_stop();
        stream2_allocators_shutdown();
        stream2_types_clear();
        content_dir_test::TearDown();
    }

    void register_allocator(stream2_allocator* a, uint8_t index, const char* name)
    {
        stream2_allocator_desc desc;
        stream2_allocator_desc_init(&desc);
        desc.index = index;
        desc.name = name;
        desc.source_allocator = &permanent;
        stream2_allocator_set_name(a, name);
        ASSERT_EQ(stream2_allocator_register(a, &desc), a);
    }

    // Runs queue steps until the queue reports no more work (at most five
    // seconds: a test that waits longer has already failed).
    void settle()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (stream2_process_queue(true, false) && std::chrono::steady_clock::now() < until) {
            os_yield();
        }
        stream2_process_queue(true, false);
    }

    // Defines a container by code from files of the content folder.
    stream2_container* define(const char* name, const std::vector<std::string>& prims, uint8_t type = TEST_CONTAINER,
                              uint8_t prim_type = TEST_PRIM, uint8_t group = STREAM2_GROUP_NONE, uint8_t flags = 0,
                              uint8_t allocator_index = 0)
    {
        if (!stream2_container_begin(name, &records, &temp, type, false, false, nullptr,
                                     static_cast<int32_t>(prims.size()) + 1)) {
            return nullptr;
        }
        for (const std::string& p : prims) {
            stream2_container_add_file(p.c_str(), nullptr, prim_type, allocator_index, group, 0, flags, nullptr,
                                       nullptr);
        }
        return stream2_container_end(false, nullptr, 0);
    }

    bool load_definition(const std::string& path, bool verify = false, bool stub_mode = false)
    {
        stream2_definition_source source;
        source.path = path.c_str();
        source.record_allocator = &records;
        source.temp_allocator = &temp;
        source.required = 1;
        source.verify = verify ? 1 : 0;
        source.stub_mode = stub_mode ? 1 : 0;
        return stream2_container_load_definition(&source);
    }

    // Writes the definition file and its packed data into the content folder.
    void write_definitions(const std::string& path, const std::vector<stream2_write_container>& containers)
    {
        stream2_write_output out;
        std::string error;
        ASSERT_TRUE(stream2_write_asm(containers, &out, &error)) << error;
        write_file(path, out.asm_bytes);
        for (const auto& [name, bytes] : out.packed_files) {
            write_file(name, bytes);
        }
    }

    // Starts the file layer again with the packfile system and the search
    // rows of the game (packfiles on disk first, then loose files).
    void restart_with_packfiles()
    {
        io_system_stop();
        cfile_shutdown();
        static const packfile_settings settings;
        ASSERT_TRUE(cfile_init(nullptr, &settings));
        cfile_clear_search_paths();
        ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false));
        ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_DISK, true));
        cfile_set_content_root(root.c_str());
        m_io_pool.release_all();
        ASSERT_TRUE(io_system_start(&m_io_pool, 256));
    }

private:
    // The blocks are declared before the pools over them, so that the pools
    // go (giving their blocks back as plain memory) while the blocks exist.
    std::vector<uint8_t> m_io_block;
    std::vector<uint8_t> m_permanent_block;
    std::vector<uint8_t> m_temp_block;
    std::vector<uint8_t> m_record_block;
    mempool m_io_pool;

protected:
    mempool permanent;
    mempool temp;
    mempool records;
    scripted_allocator allocator;
    scripted_allocator other_allocator;
    scripted_allocator buffer_allocator;
};
