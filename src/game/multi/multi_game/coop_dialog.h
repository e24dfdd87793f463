// The co-op layer's dialog: the one box that the co-op flow keeps open at a
// time (a join, a leave, a start to confirm). For now the flow opens none;
// only its handle is kept, so that others can ask whether it is up and
// close it. Main thread only.
#pragma once

struct dialog_box;

// The box becomes the co-op dialog (null: none).
void coop_dialog_set(dialog_box* box);
// True while the co-op dialog is open (a box closed since is not).
bool coop_dialog_open();
// Closes the co-op dialog, if open.
void coop_dialog_close();
