#include "game/interface/ui_game_context.h"

namespace {

lua_State* g_ui_game_context = nullptr;

}  // namespace

lua_State* ui_game_context_get()
{
    return g_ui_game_context;
}

void ui_game_context_set(lua_State* state)
{
    g_ui_game_context = state;
}
