// Arbitrary bytes as a prepackaged definition file, read with the game's
// container types, prim types and allocator names registered: first defining
// containers, then verifying them, then as stubs. Each input starts from a
// fresh streaming system.
#include <cstdint>
#include <vector>

#include "fuzz_content_dir.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/stream2/stream2_asm.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/stream2/stream2_types.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"

namespace {

/// Holds nothing and places nothing: the reader only needs the names.
class name_only_allocator : public stream2_allocator {
public:
    void release() override {}
    void notify(uint64_t, uint64_t, uint64_t) override {}
    bool can_alloc(uint64_t, uint64_t, uint64_t, uint64_t) override { return false; }
    void largest_alloc(uint64_t* cpu, uint64_t* gpu) override
    {
        *cpu = 1 << 20;
        *gpu = 1 << 20;
    }
    bool is_empty() override { return true; }
    bool overlaps_cpu(const void*, const void*) override { return false; }
    bool overlaps_gpu(const void*, const void*) override { return false; }
    uint64_t cpu_size() override { return 0; }
    uint64_t gpu_size() override { return 0; }
    int kind() override { return STREAM2_ALLOCATOR_KIND_POOL; }
    int alloc(uint64_t, uint64_t, void** c, uint64_t, uint64_t, void** g, const char*, const char*,
              stream2_container*) override
    {
        *c = *g = nullptr;
        return STREAM2_ALLOC_NOT_PLACED;
    }
    void on_loaded(void*, void*, const char*) override {}
    void addresses(void* c, void** ca, void* g, void** ga) override
    {
        if (ca != nullptr) {
            *ca = c;
        }
        if (ga != nullptr) {
            *ga = g;
        }
    }
    void free(void*, void*, const char*) override {}
    bool lock() override { return true; }
    bool unlock(bool) override { return true; }
};

name_only_allocator g_allocators[256];

void start(mempool* permanent)
{
    stream2_allocators_shutdown();
    stream2_types_clear();
    stream2_init_params params;
    params.permanent = permanent;
    params.pool_manager = common_page_pool();
    params.shared_prim_slots = 256;
    params.prim_by_container_slots = 256;
    stream2_init(&params);
    auto add_allocator = [permanent](uint32_t id, const char* name) {
        if (id == 254) {
            return;  // the streaming system's own
        }
        stream2_allocator_desc desc;
        stream2_allocator_desc_init(&desc);
        desc.index = id;
        desc.name = name;
        desc.source_allocator = permanent;
        stream2_allocator_set_name(&g_allocators[id], name);
        stream2_allocator_register(&g_allocators[id], &desc);
    };
#define STREAM2_ALLOCATOR_NAME(id, name) add_allocator(id, name);
#include "lib/jolib/stream2/stream2_type_names.inc"
    auto add_container_type = [permanent](uint8_t id, const char* name) {
        stream2_container_type_desc desc;
        desc.id = id;
        desc.name = name;
        desc.default_allocator = 1;
        // The zone types hold stubs of owner files.
        desc.prepackaged_allocator = id >= 29 && id <= 32 ? 38 : 0;
        stream2_container_type_register(&desc, permanent);
    };
#define STREAM2_CONTAINER_TYPE(id, name) add_container_type(id, name);
#include "lib/jolib/stream2/stream2_type_names.inc"
    auto add_prim_type = [permanent](uint8_t id, const char* name) {
        stream2_prim_type_desc desc;
        desc.id = id;
        desc.name = name;
        desc.cpu_extension[0] = ".cpu_pc";
        desc.gpu_extension[0] = ".gpu_pc";
        stream2_prim_type_register(&desc, permanent);
    };
#define STREAM2_PRIM_TYPE(id, name) add_prim_type(id, name);
#include "lib/jolib/stream2/stream2_type_names.inc"
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_content_folder("skyline_stream2_asm_fuzz");
    static std::vector<uint8_t> permanent_block(16 << 20);
    static std::vector<uint8_t> record_block(4 << 20);
    static std::vector<uint8_t> temp_block(4 << 20);
    mempool permanent(permanent_block.data(), permanent_block.size(), "permanent", 16, 0);
    mempool records(record_block.data(), record_block.size(), "records", 16, 0);
    mempool temp(temp_block.data(), temp_block.size(), "temp", 16, 0);
    start(&permanent);
    std::vector<uint8_t> copy(data, data + size);
    const uint8_t modes[3][2] = {{0, 0}, {1, 0}, {0, 1}};  // {verify, stub}
    for (const auto& mode : modes) {
        cfile_handle* const file = cfile_open_memory(copy.data(), copy.size(), "rb", 0, "fuzz.asm_pc");
        if (file == nullptr) {
            break;
        }
        stream2_definition_source source;
        source.file = file;
        source.path = "fuzz.asm_pc";
        source.record_allocator = &records;
        source.temp_allocator = &temp;
        source.verify = mode[0];
        source.stub_mode = mode[1];
        (void)stream2_container_load_definition(&source);
        cfile_close(file);
    }
    stream2_allocators_shutdown();
    return 0;
}
