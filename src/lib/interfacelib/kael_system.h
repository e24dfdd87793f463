// The UI system's start-up, its UI project and its bitmap sheets, as the game
// starts them at boot. For now there are no documents, no project contents
// and no sheets: the calls keep what they are given and answer as a UI with
// nothing loaded would. Main thread.
#pragma once

#include <cstdint>

class v_allocator;
struct kael_screen_size;

/// Starts the UI system for the project file with the screen size and its
/// two allocators (general and documents). False, touching nothing, unless
/// the game installed its services, draw, resource, video and audio tables
/// (kael_host.h). For now it then sets the screen size, keeps the allocators
/// and answers true.
bool kael_init(const char* project_file, const kael_screen_size& size, v_allocator* general, v_allocator* documents);
/// Whether kael_init ran.
bool kael_is_initialized();

/// Loads the UI project file: its resolutions and document list. False when
/// the file is missing; for now a found project lists no documents.
bool kael_project_load(const char* project_file);
/// Documents the loaded project lists (for now always 0).
int32_t kael_project_document_count();

/// Sets up the bitmap sheets from the table file with the permanent and the
/// temporary pool; the number of sheets. A missing table gives no sheets;
/// for now no table is read.
int32_t bitmap_sheets_init(const char* table_file, v_allocator* permanent, v_allocator* temporary);
/// Looks the sheets' bitmap handles up again (after a bitmap reload). For now
/// there are no sheets.
void bitmap_sheets_resolve_handles();
