// The game's layer between the UI documents and the streaming system: the
// documents the UI project declares and the requests for them by name. For
// now no document exists: requests are remembered by name and answer -1.
// Main thread.
#pragma once

#include <cstdint>

class v_allocator;

/// Declares the documents of the UI project's content set `set_name` (boot).
/// For now the project lists none: nothing to declare.
void ui_documents_declare(v_allocator* allocator, const char* set_name, uint32_t flags);
/// The documents' step, once a frame: releases and loads what was asked
/// since the last one. For now no document exists: nothing.
void ui_documents_update();
/// Requests the document `name` (mode 1: at once); its handle, or -1 when
/// no such document exists (for now always).
int32_t ui_document_request(const char* name, int32_t mode);
/// Whether `name` was requested since the last clear.
bool ui_document_was_requested(const char* name);
void ui_document_requests_clear();
/// Shows or hides the element `element` of the loaded document `document`.
/// For now no document is loaded: nothing.
void ui_document_element_set_visible(const char* document, const char* element, bool visible);
