// Writes the seed corpus of the script fuzz target: the project's scripts,
// the test fixtures, a few thread-shaped texts, and a precompiled chunk of
// one of them (which the host must refuse).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <lua5.1/lua.hpp>
#include <string>

#include "fuzz_seeds.h"

namespace {

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int append_chunk(lua_State*, const void* bytes, size_t size, void* out)
{
    static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    bool ok = true;
    std::string level;
    for (const char* source : {SKYLINE_SCRIPTS_DIR, SKYLINE_LUA_FIXTURES_DIR}) {
        for (const auto& file : std::filesystem::directory_iterator(source)) {
            if (file.path().extension() == ".lua") {
                const std::string text = read_text(file.path());
                ok &= write_seed(*folder, file.path().filename().string(), text);
                if (file.path().filename() == "test_level.lua") {
                    level = text;
                }
            }
        }
    }
    ok &= write_seed(*folder, "threads.lua",
                     "function a(x) for i = 1, 3 do thread_yield() end b_id = thread_new('b', x) end\n"
                     "function b(y) while true do thread_yield() end end\n"
                     "function c() thread_kill(b_id) return 1, 2 end\n");
    ok &= write_seed(*folder, "utility.lua",
                     "function u() local t = {n = 2} v = sizeof_table(t) + round(-2.5) + ceil(1e40) "
                     "w = strstr('abc', 'b') include('../x') end\n");
    // A precompiled chunk of the level script.
    lua_State* L = luaL_newstate();
    std::string chunk;
    if (luaL_loadstring(L, level.c_str()) == 0) {
        lua_dump(L, append_chunk, &chunk);
    }
    lua_close(L);
    ok &= !chunk.empty() && write_seed(*folder, "precompiled.luac", chunk);
    return ok ? 0 : 1;
}
