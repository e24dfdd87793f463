// The in-game menus' start-up tables. For now no table is read: the calls
// exist and do nothing. Main thread.
#pragma once

// Reads contacts_kmz.xtbl.
void phone_contacts_load();

// Reads gang_customization.xtbl.
void gang_customization_load();

// Closes and releases the dialog boxes at exit. For now nothing.
void dialog_boxes_shutdown();
