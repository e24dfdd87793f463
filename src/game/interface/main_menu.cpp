#include "game/interface/main_menu.h"

namespace {
bool g_missing_wave_content = false;
}  // namespace

void main_menu_missing_wave_content(bool flag)
{
    g_missing_wave_content = flag;
}

bool main_menu_missing_wave_content_pending()
{
    return g_missing_wave_content;
}
