#include "lib/interfacelib/kael_system.h"

#include <atomic>

#include "lib/interfacelib/kael_host.h"
#include "lib/interfacelib/kael_screen.h"
#include "lib/jolib/cfile/cfile.h"

namespace {

std::atomic<bool> g_kael_initialized{false};
v_allocator* g_kael_general = nullptr;
v_allocator* g_kael_documents = nullptr;

}  // namespace

bool kael_init(const char* /*project_file*/, const kael_screen_size& size, v_allocator* general, v_allocator* documents)
{
    // The UI calls back into the game through these: without them it
    // starts nothing and changes nothing.
    if (!kael_host_tables_ready()) {
        return false;
    }
    g_kael_general = general;
    g_kael_documents = documents;
    kael_set_screen_size(size.width, size.height);
    g_kael_initialized.store(true, std::memory_order_relaxed);
    return true;
}

bool kael_is_initialized()
{
    return g_kael_initialized.load(std::memory_order_relaxed);
}

bool kael_project_load(const char* project_file)
{
    return project_file != nullptr && cfile_exists(project_file);
}

int32_t kael_project_document_count()
{
    return 0;
}

int32_t bitmap_sheets_init(const char* /*table_file*/, v_allocator* /*permanent*/, v_allocator* /*temporary*/)
{
    return 0;
}

void bitmap_sheets_resolve_handles() {}
