// Reads arbitrary bytes as a world blob at the start of its buffer: the
// fix-up, the walk over its records with every typed getter on every entry
// of each, and the creation of its objects in a world of the game's classes,
// one record at a time and as a batch. Nothing may read outside the bytes,
// loop for ever, or leave an object half in the world.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/objects/object_types.h"
#include "lib/gamelib/world/ebn_world.h"
#include "lib/gamelib/world/object_prop_list.h"
#include "lib/gamelib/world/world_blob.h"
#include "lib/gamelib/world/world_memory.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

constexpr uint64_t TEMP_BYTES = 2 * 1024 * 1024;

struct fuzz_world {
    fuzz_world()
    {
        cfile_init(nullptr, nullptr);
        const uint64_t size = world_memory_required(OBJECT_TYPE_COUNT, 2999);
        pool.init(heap_alloc_locked(size, 16), size, "objects", 4, 0);
        temp.init(heap_alloc_locked(TEMP_BYTES, 16), TEMP_BYTES, "object temp", 8, 0);
        if (object_types_registered() != OBJECT_TYPE_COUNT || !world.init(&pool, &temp, OBJECT_TYPE_COUNT, 2999)) {
            std::abort();
        }
        world.open("fuzz");
        world_set_current(&world);
    }

    mempool pool;
    mempool temp;
    ebn_world world;
};

// Every getter on the entry's key, whatever its type.
void read_entry(object_prop_list* list, const object_prop_entry* entry)
{
    object_prop_key key{""};
    key.checksum = entry->key;
    char text[40];
    uint8_t data[64];
    const void* pointer = nullptr;
    vector3 position{};
    matrix33 orientation{};
    object_prop_entry* found = nullptr;
    object_prop_list_find_typed(&found, list, key, entry->type);
    if (const char* t = object_prop_list_get_string(list, key)) {
        volatile size_t length = std::strlen(t);
        (void)length;
    }
    object_prop_list_copy_string(list, key, text, sizeof(text));
    object_prop_list_read_string(list, key, text, 1);
    if (object_prop_list_get_data(list, key, &pointer) > 0) {
        volatile uint8_t first = *static_cast<const uint8_t*>(pointer);
        (void)first;
    }
    object_prop_list_copy_data(list, key, data, sizeof(data));
    object_prop_list_get_transform(list, key, &position, &orientation);
}

void check_world(ebn_world* world)
{
    if (world->table()->count != world->object_count()) {
        std::abort();  // an object in the table but not in the world
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz_world w;
    // A container's memory: 16-byte aligned, exactly the input's bytes.
    std::vector<uint8_t> storage(size + 16);
    uint8_t* const buffer = storage.data() + (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16;
    if (size > 0) {
        std::memcpy(buffer, data, size);
    }
    world_blob_header* const blob = world_blob_fixup(buffer, 0, size, size);
    if (blob == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < world_blob_handle_count(blob) && i < 64; ++i) {
        volatile object_handle h = world_blob_handle(blob, i);
        (void)h;
    }
    cfile_handle* const file = world_blob_open(blob);
    if (file == nullptr) {
        std::abort();
    }
    object_prop_list list;
    object_prop_list_init(&list);
    while (object_prop_list_next_record(&list, file)) {
        // The record was checked: its entries tile its bytes.
        for (uint32_t at = 0; at < list.used;) {
            const auto* const entry = reinterpret_cast<const object_prop_entry*>(list.buffer + at);
            read_entry(&list, entry);
            at += world_entry_length(entry->size);
        }
        if (list.name != nullptr) {
            volatile size_t length = std::strlen(list.name);
            (void)length;
        }
    }
    cfile_close(file);

    world_load_object_blob(blob, true, "fuzz");
    check_world(&w.world);
    w.world.close();
    w.world.open("fuzz");
    world_create_child_objects(blob, nullptr, "fuzz");
    check_world(&w.world);
    w.world.close();
    w.world.open("fuzz");
    return 0;
}
