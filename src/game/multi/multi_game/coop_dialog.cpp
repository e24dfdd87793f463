#include "game/multi/multi_game/coop_dialog.h"

#include <cstdint>

#include "game/interface/ingame/dialog_box.h"

namespace {

// The box is kept by handle: a closed box's record is reused by the next.
uint32_t g_coop_dialog_handle = 0;

}  // namespace

void coop_dialog_set(dialog_box* box)
{
    g_coop_dialog_handle = box != nullptr ? box->handle : 0;
}

bool coop_dialog_open()
{
    return g_coop_dialog_handle != 0 && dialog_box_from_handle(g_coop_dialog_handle) != nullptr;
}

void coop_dialog_close()
{
    dialog_box* const box = g_coop_dialog_handle != 0 ? dialog_box_from_handle(g_coop_dialog_handle) : nullptr;
    g_coop_dialog_handle = 0;
    if (box != nullptr) {
        dialog_box_close(box, true);
    }
}
