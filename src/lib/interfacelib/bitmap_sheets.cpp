#include "lib/interfacelib/bitmap_sheets.h"

void ui_bitmap_sheets_resolve() {}
