#include "lib/jolib/cfile/v_file_header_read.h"

#include <cstring>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/debug/content_refuse.h"
#include "lib/jolib/util/memory/allocator.h"

namespace {

constexpr uint64_t PROBE_SIZE = 65536;
constexpr uint64_t SMALL_PROBE_SIZE = 1024;

struct handle_closer {
    cfile_handle* handle;
    ~handle_closer() { cfile_close(handle); }
};

// Gives a block back the way the allocator allows: a stack pool goes back to
// the top it had before the read, a freeing allocator frees the block, any
// other keeps it.
void header_read_give_back(v_allocator* allocator, void* block, bool stack_pool, uint64_t top)
{
    if (block == nullptr) {
        return;
    }
    if (stack_pool) {
        allocator->release_to(top);
    } else if (allocator->supports_free()) {
        allocator->free(block);
    }
}

}  // namespace

v_file_header* v_file_header_read(const char* path, v_allocator* allocator, bool, uint64_t extra_data_size,
                                  bool small_probe, uint64_t* data_size)
{
    if (data_size != nullptr) {
        *data_size = 0;
    }
    if (path == nullptr || allocator == nullptr) {
        content_refuse(path, "no path or no allocator to read the header into");
        return nullptr;
    }
    handle_closer closer{cfile_open(path, "rb")};
    cfile_handle* handle = closer.handle;
    if (handle == nullptr) {
        content_refuse(path, "cannot be opened");
        return nullptr;
    }
    const bool stack_pool = allocator->is_stack_pool();
    const uint64_t top = stack_pool ? allocator->set_mark() : 0;

    const uint64_t length = cfile_length(handle);
    const uint64_t probe_limit = small_probe ? SMALL_PROBE_SIZE : PROBE_SIZE;
    const uint64_t probe_size = length < probe_limit ? length : probe_limit;
    if (probe_size < V_FILE_HEADER_SIZE) {
        content_refuse(path, "shorter than a file header");
        return nullptr;
    }
    uint8_t* block = static_cast<uint8_t*>(allocator->alloc(probe_size, 16));
    if (block == nullptr) {
        content_refuse(path, "no room for its %llu-byte probe", static_cast<unsigned long long>(probe_size));
        return nullptr;
    }
    if (cfile_read(block, probe_size, handle) != probe_size) {
        header_read_give_back(allocator, block, stack_pool, top);
        content_refuse(path, "short read");
        return nullptr;
    }
    v_file_header probe;
    std::memcpy(&probe, block, sizeof probe);
    const uint64_t padded = v_file_header_padded_size(probe.name_block_size);
    // The names and their padding must be in the file: the data pointer and
    // the data size are computed from them.
    if (const char* reason = v_file_header_refusal(probe, length)) {
        header_read_give_back(allocator, block, stack_pool, top);
        content_refuse(path, "%s", reason);
        return nullptr;
    }
    const uint64_t wanted = extra_data_size > length - padded ? length : padded + extra_data_size;
    uint64_t held = probe_size;
    if (wanted > probe_size) {
        header_read_give_back(allocator, block, stack_pool, top);
        block = static_cast<uint8_t*>(allocator->alloc(wanted, 16));
        if (block == nullptr) {
            content_refuse(path, "no room for its %llu bytes of header and data",
                           static_cast<unsigned long long>(wanted));
            return nullptr;
        }
        // A compressed archive entry cannot seek back: open it again.
        if (!cfile_seek(handle, 0, 0)) {
            cfile_close(handle);
            handle = closer.handle = cfile_open(path, "rb");
        }
        if (handle == nullptr || cfile_read(block, wanted, handle) != wanted) {
            header_read_give_back(allocator, block, stack_pool, top);
            content_refuse(path, "short read");
            return nullptr;
        }
        held = wanted;
    }
    uint64_t offset = 0;
    v_file_header* const header = v_file_header_parse(block, &offset, false, held, path);
    if (header == nullptr) {
        header_read_give_back(allocator, block, stack_pool, top);
        return nullptr;
    }
    if (data_size != nullptr) {
        *data_size = wanted - padded;
    }
    return header;
}
