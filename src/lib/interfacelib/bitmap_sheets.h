// The UI's bitmap sheets: the named image sheets that UI documents draw
// from. For now no sheet is loaded. Main thread.
#pragma once

// Looks up the sheets' bitmap handles again after the bitmaps changed (for
// now nothing).
void ui_bitmap_sheets_resolve();
