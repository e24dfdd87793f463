#include "lib/gamelib/world/world_blob.h"

#include <cstring>

#include "lib/gamelib/world/world_blob_format.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

uint8_t* read_pointer(const world_blob_header* blob, uint32_t offset)
{
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(get_le64(blob->bytes + offset)));
}

void write_pointer(world_blob_header* blob, uint32_t offset, const uint8_t* pointer)
{
    put_le64(blob->bytes + offset, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)));
}

}  // namespace

world_blob_header* world_blob_fixup(uint8_t* buffer, uint64_t offset, uint64_t size, uint64_t buffer_size)
{
    if (buffer == nullptr || offset > buffer_size || size > buffer_size - offset || size < WORLD_BLOB_HEADER_SIZE) {
        return nullptr;
    }
    auto* const blob = reinterpret_cast<world_blob_header*>(buffer + offset);
    if (std::memcmp(blob->bytes + WORLD_BLOB_OFFSET_MAGIC, WORLD_BLOB_MAGIC, sizeof(WORLD_BLOB_MAGIC)) != 0 ||
        get_le32(blob->bytes + WORLD_BLOB_OFFSET_VERSION) != WORLD_BLOB_VERSION) {
        return nullptr;
    }
    const uint64_t end = offset + size;
    const uint64_t handle_count = get_le32(blob->bytes + WORLD_BLOB_OFFSET_HANDLE_COUNT);
    // Offsets count from the buffer's start, so that a blob stored at any
    // offset finds its sections where the writer put them.
    uint64_t p = align_up(offset + WORLD_BLOB_HEADER_SIZE, WORLD_BLOB_ALIGN);
    const uint64_t table = p;
    if (handle_count > 0) {
        p = align_up(p + handle_count * WORLD_BLOB_HANDLE_SIZE, WORLD_BLOB_ALIGN);
    }
    if (p > end) {
        return nullptr;
    }
    if (handle_count > 0) {
        write_pointer(blob, WORLD_BLOB_OFFSET_HANDLE_TABLE, buffer + table);
    }
    write_pointer(blob, WORLD_BLOB_OFFSET_RECORD_REGION, buffer + p);
    put_le32(blob->bytes + WORLD_BLOB_OFFSET_REGION_SIZE, static_cast<uint32_t>(end - p));
    return blob;
}

cfile_handle* world_blob_open(const world_blob_header* blob)
{
    uint32_t size = 0;
    uint8_t* const region = world_blob_region(blob, &size);
    return cfile_open_memory(region, size, "rb");
}

uint32_t world_blob_record_count(const world_blob_header* blob)
{
    return get_le32(blob->bytes + WORLD_BLOB_OFFSET_RECORD_COUNT);
}

uint32_t world_blob_handle_count(const world_blob_header* blob)
{
    return get_le32(blob->bytes + WORLD_BLOB_OFFSET_HANDLE_COUNT);
}

object_handle world_blob_handle(const world_blob_header* blob, uint32_t i)
{
    if (i >= world_blob_handle_count(blob)) {
        return OBJECT_HANDLE_NONE;
    }
    return get_le64(read_pointer(blob, WORLD_BLOB_OFFSET_HANDLE_TABLE) + uint64_t{i} * WORLD_BLOB_HANDLE_SIZE);
}

uint8_t* world_blob_region(const world_blob_header* blob, uint32_t* size)
{
    *size = get_le32(blob->bytes + WORLD_BLOB_OFFSET_REGION_SIZE);
    return read_pointer(blob, WORLD_BLOB_OFFSET_RECORD_REGION);
}

uint32_t world_blob_records_possible(const world_blob_header* blob)
{
    uint32_t size = 0;
    world_blob_region(blob, &size);
    return static_cast<uint32_t>((uint64_t{size} + WORLD_RECORD_ALIGN - 1) / WORLD_RECORD_ALIGN / 2);
}
