// The script host's costs against bare Lua 5.1 in the same process:
//  1. a registered C function called from Lua, 10^6 times, by a script thread
//     of a host state (script heap, count hook, trimmed globals) against the
//     same chunk in a bare state run by a raw lua_pcall (target <= 1.25);
//     beside them, without a target, the same calls from a C loop of raw
//     lua_pcalls (the cost of entering Lua from the host);
//  2. the per-frame step with 256 yielding threads over two states against a
//     raw loop of lua_resume over 256 coroutines of a bare state (target <= 2);
//  3. the script heap against mimalloc on a recorded allocation trace of the
//     sample scripts and a table-heavy script (target <= 2), with its
//     fragmentation (peak obtained / peak live);
// and, printed without a target, the per-frame step's cost with 4, 6, 7 and
// 7.9 MiB live (the cliff of the collection rule).
#include <benchmark/benchmark.h>
#include <mimalloc.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/lualib/lua_scripts/lua_host_internal.h"
#include "lib/lualib/lua_scripts/script_heap.h"
#include "lib/lualib/lua_scripts/script_thread.h"

namespace {

constexpr uint64_t HEAP_SIZE = SCRIPT_HEAP_DEFAULT_SIZE;
constexpr int CALLS = 1000000;
constexpr int THREADS = 256;

const char* const CALL_CHUNK = "function calls() local m = 0 for i = 1, 1000000 do m = min(i, m) end end";

// The host over a fresh script heap, with system_lib.lua in a content folder.
struct host_fixture {
    void* region = nullptr;
    uint8_t block[64 * 1024];
    mempool pool{block, sizeof(block), "bench files", 16, 0};

    host_fixture()
    {
        static const bool content = [] {
            const auto dir = std::filesystem::temp_directory_path() / "skyline_lua_bench";
            std::filesystem::create_directories(dir);
            std::filesystem::copy_file(std::string(SKYLINE_SCRIPTS_DIR) + "/system_lib.lua", dir / "system_lib.lua",
                                       std::filesystem::copy_options::overwrite_existing);
            cfile_init(nullptr, nullptr);
            cfile_clear_search_paths();
            cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false);
            cfile_set_content_root(dir.c_str());
            return true;
        }();
        (void)content;
        region = heap_alloc_locked(HEAP_SIZE, SCRIPT_HEAP_ALIGNMENT);
        script_heap_set_region(region, HEAP_SIZE);
        lua_host_init(script_heap_realloc, script_heap_free, script_heap_budget, script_heap_used);
        lua_host_set_instruction_budget(1000000000);
    }
    ~host_fixture()
    {
        for (lua_State* L : states) {
            lua_state_close(L);
        }
        lua_host_init(nullptr, nullptr, nullptr, nullptr);
        script_heap_set_region(nullptr, 0);
        heap_free_locked(region);
    }
    host_fixture(const host_fixture&) = delete;
    host_fixture& operator=(const host_fixture&) = delete;

    lua_State* state(const char* name, const char* text)
    {
        lua_State* L = lua_state_create(name, &pool, nullptr);
        lua_state_set_environment(L);
        lua_dynamic_globals_load(text, std::strlen(text), name, L, &pool);
        states.push_back(L);
        return L;
    }

    std::vector<lua_State*> states;
};

// ---- 1. C calls from Lua ----

lua_CFunction host_min_function(lua_State* L)
{
    lua_getfield(L, LUA_GLOBALSINDEX, "min");
    const lua_CFunction f = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    return f;
}

void bm_host_calls(benchmark::State& state)
{
    host_fixture host;
    lua_State* L = host.state("calls", CALL_CHUNK);
    for (auto _ : state) {
        lua_thread* t = script_thread_new("calls", L, 0, 0);
        script_thread_run(&t);
    }
    state.SetItemsProcessed(state.iterations() * CALLS);
}

void bm_bare_calls(benchmark::State& state)
{
    host_fixture host;
    lua_State* H = host.state("source", "");
    const lua_CFunction min_function = host_min_function(H);
    lua_State* L = luaL_newstate();
    lua_register(L, "min", min_function);
    luaL_dostring(L, CALL_CHUNK);
    for (auto _ : state) {
        lua_getglobal(L, "calls");
        lua_pcall(L, 0, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * CALLS);
    lua_close(L);
}

void bm_c_loop_calls(benchmark::State& state)
{
    host_fixture host;
    lua_State* H = host.state("source", "");
    const lua_CFunction min_function = host_min_function(H);
    lua_State* L = luaL_newstate();
    for (auto _ : state) {
        for (int i = 0; i < CALLS; ++i) {
            lua_pushcfunction(L, min_function);
            lua_pushnumber(L, i);
            lua_pushnumber(L, 0);
            lua_pcall(L, 2, 1, 0);
            lua_pop(L, 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * CALLS);
    lua_close(L);
}

// ---- 2. the thread pass ----

const char* const SPIN_CHUNK = "function spin() while true do thread_yield() end end";

void bm_host_pass(benchmark::State& state)
{
    host_fixture host;
    lua_State* a = host.state("a", SPIN_CHUNK);
    lua_State* b = host.state("b", SPIN_CHUNK);
    for (int i = 0; i < THREADS; ++i) {
        script_thread_new("spin", i % 2 == 0 ? a : b, 0, 0);
    }
    lua_scripts_update();  // first runs
    for (auto _ : state) {
        lua_scripts_update();
    }
    state.SetItemsProcessed(state.iterations() * THREADS);
}

void bm_bare_pass(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaopen_base(L);
    lua_settop(L, 0);
    luaL_dostring(L, "function spin() while true do coroutine.yield() end end");
    std::vector<lua_State*> coroutines;
    for (int i = 0; i < THREADS; ++i) {
        lua_State* co = lua_newthread(L);
        luaL_ref(L, LUA_REGISTRYINDEX);
        lua_getglobal(co, "spin");
        lua_resume(co, 0);
        coroutines.push_back(co);
    }
    for (auto _ : state) {
        for (lua_State* co : coroutines) {
            lua_resume(co, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * THREADS);
    lua_close(L);
}

// ---- 3. the script heap on a recorded trace ----

struct trace_op {
    uint32_t id;     // block number
    uint32_t prior;  // realloc: the block it resizes (id of the old block), else ~0
    uint64_t size;   // 0: free
};

std::vector<trace_op> g_trace;
std::unordered_map<void*, uint32_t> g_trace_ids;
uint32_t g_trace_next = 0;

void* recording_realloc(void* block, uint64_t size, uint32_t tag)
{
    void* result = script_heap_realloc(block, size, tag);
    if (result == nullptr) {
        return nullptr;
    }
    uint32_t prior = ~0u;
    if (block != nullptr) {
        prior = g_trace_ids[block];
        g_trace_ids.erase(block);
    }
    const uint32_t id = g_trace_next++;
    g_trace_ids[result] = id;
    g_trace.push_back({id, prior, size});
    return result;
}

void recording_free(void* block)
{
    const auto it = g_trace_ids.find(block);
    if (it != g_trace_ids.end()) {
        g_trace.push_back({it->second, ~0u, 0});
        g_trace_ids.erase(it);
    }
    script_heap_free(block);
}

const char* const SAMPLE_SCRIPTS[] = {
    "level_started = false\nframes = 0\n"
    "function level_init() level_started = true end\n"
    "function level_main() for i = 1, 30 do thread_yield() frames = frames + 1 end end\n",
    "rows = {}\n"
    "function tables()\n"
    "    for round = 1, 20 do\n"
    "        local t = {}\n"
    "        for i = 1, 500 do t[i] = {x = i, y = i * 2, name = 'row' .. i} end\n"
    "        rows[round % 4] = t\n"
    "        thread_yield()\n"
    "    end\n"
    "end\n",
};

const std::vector<trace_op>& recorded_trace()
{
    static const bool recorded = [] {
        host_fixture host;
        lua_host_init(recording_realloc, recording_free, script_heap_budget, script_heap_used);
        lua_host_set_instruction_budget(1000000000);
        lua_State* L = host.state("trace", SAMPLE_SCRIPTS[0]);
        lua_dynamic_globals_load(SAMPLE_SCRIPTS[1], std::strlen(SAMPLE_SCRIPTS[1]), "tables", L, &host.pool);
        lua_thread* init = script_thread_new("level_init", L, 0, 0);
        script_thread_run(&init);
        script_thread_new("level_main", L, 0, 0);
        script_thread_new("tables", L, 0, 0);
        for (int frame = 0; frame < 40; ++frame) {
            lua_scripts_update();
        }
        return true;
    }();
    (void)recorded;
    return g_trace;
}

template <class alloc_fn, class realloc_fn, class free_fn>
void replay(const std::vector<trace_op>& trace, std::vector<void*>& blocks, alloc_fn alloc, realloc_fn resize,
            free_fn release)
{
    for (const trace_op& op : trace) {
        if (op.size == 0) {
            release(blocks[op.id]);
        } else if (op.prior == ~0u) {
            blocks[op.id] = alloc(op.size);
        } else {
            blocks[op.id] = resize(blocks[op.prior], op.size);
        }
    }
}

double g_fragmentation = 0;

void bm_script_heap_trace(benchmark::State& state)
{
    const std::vector<trace_op>& trace = recorded_trace();
    void* region = heap_alloc_locked(HEAP_SIZE, SCRIPT_HEAP_ALIGNMENT);
    std::vector<void*> blocks(g_trace_next);
    // The trace frees everything it allocates, so every replay starts on an
    // empty heap.
    script_heap_set_region(region, HEAP_SIZE);
    for (auto _ : state) {
        replay(
            trace, blocks, script_heap_alloc, [](void* b, uint64_t s) { return script_heap_realloc(b, s); },
            script_heap_free);
        benchmark::DoNotOptimize(blocks.data());
    }
    g_fragmentation = static_cast<double>(script_heap_obtained()) / static_cast<double>(script_heap_peak_used());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(trace.size()));
    script_heap_set_region(nullptr, 0);
    heap_free_locked(region);
}

void bm_mimalloc_trace(benchmark::State& state)
{
    const std::vector<trace_op>& trace = recorded_trace();
    std::vector<void*> blocks(g_trace_next);
    for (auto _ : state) {
        std::fill(blocks.begin(), blocks.end(), nullptr);
        replay(trace, blocks, mi_malloc, mi_realloc, mi_free);
        benchmark::DoNotOptimize(blocks.data());
        // The recording ended with its states closed: everything was freed.
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(trace.size()));
}

// ---- the collection rule's cliff ----

// Live data made by the host (outside any script run, so it may reach into
// the reserve): small tables, which the collector has to traverse.
void bm_update_with_live(benchmark::State& state)
{
    host_fixture host;
    lua_State* L = host.state("live", "");
    const uint64_t target = static_cast<uint64_t>(state.range(0)) * 1024;
    lua_pushliteral(L, "hold");
    lua_newtable(L);
    for (int i = 1; script_heap_used() < target; ++i) {
        lua_createtable(L, 8, 0);
        for (int k = 1; k <= 8; ++k) {
            lua_pushnumber(L, k);
            lua_rawseti(L, -2, k);
        }
        lua_rawseti(L, -2, i);
    }
    lua_rawset(L, LUA_GLOBALSINDEX);
    for (auto _ : state) {
        lua_scripts_update();
    }
    state.counters["live_MiB"] = static_cast<double>(script_heap_used()) / (1024.0 * 1024.0);
}

}  // namespace

BENCHMARK(bm_host_calls)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_bare_calls)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_c_loop_calls)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_host_pass)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_bare_pass)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_script_heap_trace)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_mimalloc_trace)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_update_with_live)->Arg(4 * 1024)->Arg(6 * 1024)->Arg(7 * 1024)->Arg(8089)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_time_ratio(reporter, "%-44s host/bare time = %.3f (target <= 1.25)\n", "C function from Lua, 10^6 calls",
                     "bm_host_calls", "bm_bare_calls");
    print_time_ratio(reporter, "%-44s C loop/bare time = %.3f (no target)\n", "the same calls as raw lua_pcalls",
                     "bm_c_loop_calls", "bm_bare_calls");
    print_time_ratio(reporter, "%-44s host/bare time = %.3f (target <= 2)\n", "thread pass, 256 threads",
                     "bm_host_pass", "bm_bare_pass");
    print_time_ratio(reporter, "%-44s heap/mimalloc time = %.3f (target <= 2)\n", "script heap on the recorded trace",
                     "bm_script_heap_trace", "bm_mimalloc_trace");
    if (g_fragmentation > 0) {
        std::printf("%-44s peak obtained / peak live = %.3f\n", "script heap fragmentation", g_fragmentation);
    }
    for (const char* live : {"4096", "6144", "7168", "8089"}) {
        const bench_result* r = reporter.find(std::string("bm_update_with_live/") + live);
        if (r != nullptr) {
            std::printf("per-frame step with %5s KiB live: %9.1f us (no target)\n", live, r->cpu_seconds * 1e6);
        }
    }
    return 0;
}
