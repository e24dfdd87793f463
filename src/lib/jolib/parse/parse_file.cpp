// Opening and closing the text token parser's files.
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/parse/parse.h"
#include "lib/jolib/util/debug/content_refuse.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/start/jolib.h"
#include "lib/jolib/util/strings/string_util.h"

int32_t parse_open_file(parse_state* state, const char* path)
{
    parse_init(state);
    cfile_handle* const file = cfile_open(path, "rb");
    if (file == nullptr) {
        content_refuse(path, "cannot be opened");
        return -1;
    }
    v_allocator* const pool = jolib_default_pool();
    const uint64_t length = cfile_length(file);
    int32_t result = -1;
    if (pool != nullptr) {
        const uint64_t mark = pool->set_mark();
        char* const buffer = static_cast<char*>(pool->alloc(length + 1, 1, __FILE__, __LINE__));
        if (buffer != nullptr && cfile_read(buffer, length, file) == length) {
            buffer[length] = '\0';
            state->buffer = buffer;
            state->cursor = buffer;
            state->length = length;
            state->line = 1;
            state->owns_buffer = 1;
            state->mark = mark;
            safe_strncpy(state->path, path, sizeof(state->path));
            result = 0;
        } else {
            pool->release_to(mark, __FILE__, __LINE__);
            content_refuse(path, buffer == nullptr ? "no room in the default pool for its text" : "short read");
        }
    } else {
        content_refuse(path, "no default pool to read it into");
    }
    cfile_close(file);
    return result;
}

void parse_close(parse_state* state)
{
    v_allocator* const pool = jolib_default_pool();
    if (state->owns_buffer != 0 && pool != nullptr) {
        pool->release_to(state->mark, __FILE__, __LINE__);
    }
    state->buffer = nullptr;
    state->cursor = nullptr;
    state->owns_buffer = 0;
}
