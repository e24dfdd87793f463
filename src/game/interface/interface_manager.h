// The interface manager's screen stack and the in-world overlay request, as
// the game core uses them. For now there are no screens and no overlay
// documents: closing finds nothing open and requests are only remembered.
#pragma once

#include <cstdint>

/// Exits every screen on the interface stack.
void ui_close_all_screens();
/// Requests an in-world overlay document mode (-1 none); ignored while the
/// overlay is locked.
void ui_request_overlay(int32_t mode);
/// The in-world overlay now shown, -1 for none.
int32_t ui_get_current_overlay();

/// Creates the interface manager: registers every interface screen once. For
/// now there are no screens: nothing.
void ui_interface_manager_register_screens();
/// Applies the queued pushes and pops (once per pass, and once at boot). For
/// now nothing is ever queued.
void ui_interface_manager_apply();
/// The manager's ready flag: set at the end of the boot, read by the passes.
void ui_interface_manager_set_ready(bool ready);
bool ui_interface_manager_is_ready();
