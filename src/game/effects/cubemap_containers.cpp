#include "game/effects/cubemap_containers.h"

#include <cstdio>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/stream2/stream2_asm.h"
#include "lib/jolib/util/memory/mempool.h"

bool cubemap_container_set_assemble(const char* list_name, v_allocator* allocator)
{
    if (list_name == nullptr || allocator == nullptr || !cfile_is_content_name(list_name)) {
        return false;
    }
    char path[256];
    const int written = std::snprintf(path, sizeof(path), "%s.asm_pc", list_name);
    if (written <= 0 || static_cast<size_t>(written) >= sizeof(path)) {
        return false;
    }
    static fixed_mempool<4u << 20> temp("cubemap_tmp_pool", 16);
    temp.reset();
    stream2_definition_source source;
    source.path = path;
    source.record_allocator = allocator;
    source.temp_allocator = &temp;
    source.required = 1;
    const bool ok = stream2_container_load_definition(&source);
    temp.reset();
    return ok;
}

stream2_container* cubemap_container_current(const char*)
{
    return nullptr;
}

void cubemap_containers_release(const char*) {}
