#include "game/interface/ui_project.h"

#include <cstring>

#include "game/interface/ui_host_tables.h"
#include "lib/interfacelib/kael_screen.h"
#include "lib/interfacelib/kael_system.h"
#include "platform/os/os.h"

namespace {

constexpr const char* UI_PROJECT_FILE = "game.kael_proj";

// The UI functions the game calls by name, and the last value of each.
struct ui_function_record {
    const char* name;
    float value;
    bool called;
};
ui_function_record g_ui_functions[] = {
    {"Main_menu_gameboot_complete", 0.0f, false},
    {"Pause_menu_save_for_server_drop", 0.0f, false},
};
// The loading screen's thread reports the boot progress while the main
// thread makes its own calls.
os_critical_section g_ui_functions_lock;

ui_function_record* ui_function_find(const char* name)
{
    for (ui_function_record& record : g_ui_functions) {
        if (name != nullptr && std::strcmp(record.name, name) == 0) {
            return &record;
        }
    }
    return nullptr;
}

}  // namespace

bool ui_project_init()
{
    ui_host_tables_install();
    kael_init(UI_PROJECT_FILE, *kael_screen_size_get(), nullptr, nullptr);
    const bool loaded = kael_project_load(UI_PROJECT_FILE);
    ui_register_game_lua_functions(nullptr);
    return loaded;
}

void ui_register_game_lua_functions(lua_State* /*state*/) {}

bool ui_function_call(const char* name, float value)
{
    os_critical_section_scope hold(g_ui_functions_lock);
    ui_function_record* record = ui_function_find(name);
    if (record == nullptr) {
        return false;
    }
    record->value = value;
    record->called = true;
    return true;
}

bool ui_function_last_value(const char* name, float* value)
{
    os_critical_section_scope hold(g_ui_functions_lock);
    const ui_function_record* record = ui_function_find(name);
    if (record == nullptr || !record->called) {
        return false;
    }
    *value = record->value;
    return true;
}

void ui_function_calls_clear()
{
    os_critical_section_scope hold(g_ui_functions_lock);
    for (ui_function_record& record : g_ui_functions) {
        record.called = false;
        record.value = 0.0f;
    }
}
