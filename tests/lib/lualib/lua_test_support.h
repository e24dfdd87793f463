// A script host over a fresh 8 MiB script heap, with the project's scripts
// and the fixtures of data/ packed by the packfile writer into an archive
// that the file layer mounts, as the game mounts its script archive.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/lualib/lua_scripts/lua_host_internal.h"
#include "lib/lualib/lua_scripts/script_heap.h"
#include "lib/lualib/lua_scripts/script_thread.h"
#include "support/packfile_dir.h"

// Every line sent on channel "lua" while the capture lives.
class lua_output_capture : public debug_sink {
public:
    lua_output_capture() : debug_sink(DEBUG_LEVEL_INFO) { debug_add_sink(this); }
    ~lua_output_capture() override { debug_remove_sink(this); }
    lua_output_capture(const lua_output_capture&) = delete;
    lua_output_capture& operator=(const lua_output_capture&) = delete;

    int on_info(uint8_t, const char* channel, const char* format, va_list args) override
    {
        return keep(channel, format, args, &info);
    }
    int on_warning(uint8_t, const char* channel, const char* format, va_list args) override
    {
        return keep(channel, format, args, &warnings);
    }
    int on_error(uint8_t, const char* channel, const char* format, va_list args) override
    {
        return keep(channel, format, args, &warnings);
    }

    std::string info;
    std::string warnings;

private:
    static int keep(const char* channel, const char* format, va_list args, std::string* out)
    {
        if (std::string(channel) != "lua") {
            return 0;
        }
        char text[8192];
        std::vsnprintf(text, sizeof(text), format, args);
        *out += text;
        *out += '\n';
        return 0;
    }
};

inline std::string read_text_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class lua_host_test : public packfile_dir_test {
protected:
    static constexpr uint64_t heap_size = SCRIPT_HEAP_DEFAULT_SIZE;

    void SetUp() override
    {
        packfile_dir_test::SetUp();
        region = heap_alloc_locked(heap_size, SCRIPT_HEAP_ALIGNMENT);
        ASSERT_NE(region, nullptr);
        ASSERT_TRUE(script_heap_set_region(region, heap_size));
        lua_host_init(script_heap_realloc, script_heap_free, script_heap_budget, script_heap_used);
        lua_host_set_instruction_budget(1000000);
        script_threads_set_kill_hook(nullptr);
        script_threads_set_hold_hook(nullptr);
        mount_initial_scripts();
    }

    // The project's scripts and the fixtures.
    virtual void mount_initial_scripts() { mount_scripts({}); }

    void TearDown() override
    {
        close_all();
        script_threads_set_kill_hook(nullptr);
        script_threads_set_hold_hook(nullptr);
        lua_host_init(nullptr, nullptr, nullptr, nullptr);
        script_heap_set_region(nullptr, 0);
        heap_free_locked(region);
        packfile_dir_test::TearDown();
    }

    // Packs data/scripts/ (unless left out), the fixtures and `extra` (name,
    // text) into an archive and mounts it.
    void mount_scripts(const std::vector<std::pair<std::string, std::string>>& extra, bool project_scripts = true)
    {
        std::vector<packfile_write_entry> entries;
        std::vector<const char*> folders = {SKYLINE_LUA_FIXTURES_DIR};
        if (project_scripts) {
            folders.push_back(SKYLINE_SCRIPTS_DIR);
        }
        for (const char* folder : folders) {
            for (const auto& file : std::filesystem::directory_iterator(folder)) {
                const std::string text = read_text_file(file.path());
                entries.push_back({file.path().filename().string(), {text.begin(), text.end()}});
            }
        }
        for (const auto& [name, text] : extra) {
            entries.push_back({name, {text.begin(), text.end()}});
        }
        const std::string archive = "scripts" + std::to_string(archives++) + ".qpf_pc";
        write_archive(archive, entries);
        ASSERT_TRUE(packfile_mount(archive.c_str()));
    }

    void close_all()
    {
        for (lua_State* L : states) {
            lua_state_close(L);
        }
        states.clear();
    }

    // A state as the gameplay creator makes it: the system script, then the
    // environment.
    lua_State* make_state(const char* name = "game play", lua_error_callback callback = nullptr)
    {
        lua_State* L = create(name, callback);
        if (L != nullptr) {
            lua_state_set_environment(L);
        }
        return L;
    }

    // A bare lua_state_create, tracked for closing.
    lua_State* create(const char* name, lua_error_callback callback = nullptr)
    {
        lua_State* L = lua_state_create(name, &pool, callback);
        if (L != nullptr) {
            states.push_back(L);
        }
        return L;
    }

    void close_state(lua_State* L)
    {
        std::erase(states, L);
        lua_state_close(L);
    }

    // Runs a text as dynamic globals of `file`.
    bool run(lua_State* L, const std::string& text, const char* file = "snippet")
    {
        return lua_dynamic_globals_load(text.data(), text.size(), file, L, &pool);
    }

    // A global (also a dynamic one) as a number; NaN when it is not one.
    static double number(lua_State* L, const char* name)
    {
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        const double value = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : std::nan("");
        lua_pop(L, 1);
        return value;
    }

    static std::string string(lua_State* L, const char* name)
    {
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        const std::string value = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "<not a string>";
        lua_pop(L, 1);
        return value;
    }

    static int type_of(lua_State* L, const char* name)
    {
        lua_pushstring(L, name);
        lua_rawget(L, LUA_GLOBALSINDEX);
        const int type = lua_type(L, -1);
        lua_pop(L, 1);
        return type;
    }

    void* region = nullptr;
    alignas(16) static inline uint8_t pool_block[256 * 1024];
    mempool pool{pool_block, sizeof(pool_block), "lua test files", 16, 0};
    std::vector<lua_State*> states;
    int archives = 0;
};
