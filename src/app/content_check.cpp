// The content section of the self-check: the program's own folder holds the
// sample content the build makes from data/, and this uses it the way the
// game's start-up will: the start-up archives through the packfile table, the
// start-up peg published to the bitmap manager, the built-in font with its
// glyph texture, one prepackaged streaming container through the streaming
// queue, and the tunables table.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/self_check.h"
#include "game/gamewide/packfile_table.h"
#include "game/gamewide/tunables.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/bmpman/peg.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/io_async.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/stream2/stream2_asm.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/stream2/stream2_queue.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/render_lib_pc/rl_peg_texture.h"
#include "platform/os/os.h"

namespace {

// Two tunables of the self-check; data/tables/tweak_table.xtbl sets both.
// The built-in values are ones the table never uses, so a value that stays
// shows the table was not applied.
constexpr float k_speed_builtin = -1.0f;
constexpr int32_t k_repeats_builtin = -1;
float g_selfcheck_speed = k_speed_builtin;
int32_t g_selfcheck_repeats = k_repeats_builtin;
tweak_var g_selfcheck_speed_var;
tweak_var g_selfcheck_repeats_var;
[[maybe_unused]] const bool g_tunables_registered =
    (tweak_register_float(&g_selfcheck_speed_var, "Selfcheck_speed", &g_selfcheck_speed),
     tweak_register_int(&g_selfcheck_repeats_var, "Selfcheck_repeats", &g_selfcheck_repeats), true);

// Ids and names of the streaming sample: they are the game's registered
// names (lib/jolib/stream2/stream2_type_names.inc), which the content tool
// accepts in data/stream/selfcheck_stream.list.
constexpr uint8_t k_stream_allocator = 9;
constexpr const char* k_stream_allocator_name = "zscene";
constexpr uint8_t k_stream_container_type = 19;
constexpr const char* k_stream_container_type_name = "Zscene";
constexpr uint8_t k_stream_prim_type = 39;
constexpr const char* k_stream_prim_type_name = "Buffer";
constexpr const char* k_stream_definition = "selfcheck_stream.asm_pc";
constexpr const char* k_stream_container = "selfcheck_stream";
constexpr const char* k_stream_prim = "selfcheck_sample.txt";
// The bytes of data/stream/selfcheck_sample.txt, exactly.
constexpr char k_stream_sample[] = "Skyline streaming sample: these bytes travel through the streaming queue.\n";

// The streaming window is small: the sample is well under a kilobyte.
constexpr uint64_t k_window_cpu = 256 * 1024;
constexpr uint64_t k_window_gpu = 64 * 1024;
constexpr uint64_t k_window_records = 64 * 1024;
// The streaming system takes its shared prim pool (slots x 128 bytes plus
// 8 MiB) and its name tables from the permanent allocator.
constexpr uint64_t k_stream_permanent = 16ull << 20;
constexpr uint64_t k_stream_small = 256 * 1024;
constexpr uint64_t k_io_records = 1ull << 20;
constexpr uint64_t k_content_pool = 4ull << 20;
// A queue that has not settled in this long has failed.
constexpr uint64_t k_queue_limit_ticks = 5 * os_perf_frequency();

struct sample_log {
    int loads = 0;
    int unloads = 0;
    bool bytes_ok = false;
};
sample_log g_sample;

bool sample_load(const char* name, stream2_container*, void* cpu, uint64_t cpu_size, void*, uint64_t)
{
    ++g_sample.loads;
    g_sample.bytes_ok = name && std::strcmp(name, k_stream_prim) == 0 && cpu &&
                        cpu_size == sizeof(k_stream_sample) - 1 &&
                        std::memcmp(cpu, k_stream_sample, sizeof(k_stream_sample) - 1) == 0;
    // A prim whose bytes are not the sample fails its load: the container
    // then reports the failure instead of holding wrong data.
    return g_sample.bytes_ok;
}

void sample_unload(const char*, stream2_container*, void*, uint64_t)
{
    ++g_sample.unloads;
}

// A pool over a block of the general heap. The blocks live as long as the
// program: the bitmap manager, the fonts and the streaming system keep
// pointers into them.
bool heap_pool(mempool& pool, uint64_t size, const char* name)
{
    void* block = heap_alloc_locked(size, 16);
    if (!block) {
        return false;
    }
    pool.init(block, size, name, 16, 0);
    return true;
}

bool check_archives(check_counter& c)
{
    // Packfiles first, then loose files: what the archives hold wins over a
    // loose copy, as in the shipped game.
    static const packfile_settings settings;
    bool ok = cfile_init(nullptr, &settings);
    if (ok) {
        cfile_clear_search_paths();
        ok = cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false) &&
             cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_DISK, true);
    }
    c.report(ok, "file layer starts with packfiles before loose files");
    if (!ok) {
        return false;
    }
    // The start-up group of the packfile table is exactly these two
    // archives, so the table itself mounts them.
    const bool mounted = packfile_table_mount_startup();
    c.report(mounted, "packfile table mounts its start-up group (cache/startup.qpf_pc, cache/shaders.qpf_pc)");
    cfile_find_record record;
    const bool found = mounted && cfile_find(&record, "startup.cpeg_pc") && record.kind == CFILE_KIND_PACKFILE;
    c.report(found, "startup.cpeg_pc is read from the startup archive");
    const bool techniques =
        mounted && cfile_find(&record, "rl_prim_2d.fxo_pc_dx11") && record.kind == CFILE_KIND_PACKFILE;
    c.report(techniques, "the renderer's techniques are read from the shaders archive");
    return true;
}

void check_bitmaps(check_counter& c, mempool& pool)
{
    // No start-up package here: the placeholder stays unset, so a name that
    // resolves to a bitmap can only be one a loaded peg provides.
    // The renderer's hooks, as the game passes them; they make textures once
    // the renderer runs (not yet here).
    const bmpman_hooks hooks = rl_peg_texture_hooks();
    const bool started = bmpman_init(nullptr, nullptr, &pool, 1024, &hooks);
    const bool loaded = started && peg_load("startup.cpeg_pc", &pool, true);
    c.report(loaded, "startup.cpeg_pc loads and is published to the bitmap manager");
    uint16_t width = 0;
    uint16_t height = 0;
    const int32_t handle = started ? bmpman_get_handle("misc-static.tga") : BMPMAN_NO_HANDLE;
    const bool shown = loaded && handle != BMPMAN_NO_HANDLE && !bmpman_is_missing(handle) &&
                       bmpman_get_size(handle, &width, &height) && bmpman_get_data(handle) != nullptr;
    report_text(c, shown && width == 8 && height == 8,
                "\"misc-static.tga\" resolves to handle %d, the loaded %ux%u bitmap", static_cast<int>(handle), width,
                height);
}

void check_font(check_counter& c, mempool& pool)
{
    const int32_t index = font_register("fonts/mono8", &pool, -1);
    const font* f = index >= 0 ? font_get(index) : nullptr;
    c.report(f && bmpman_is_loaded("mono8.tga") && !bmpman_is_missing(f->bitmap_handle),
             "font mono8 registers with its glyph texture mono8.tga");
    constexpr char text[] = "Skyline content";
    int32_t width = 0;
    int32_t height = 0;
    if (f) {
        font_get_string_size(&width, &height, text, -1, index, false);
    }
    const int32_t want = static_cast<int32_t>(sizeof(text) - 1) * 8;
    report_text(c, f && width == want && height == font_get_line_height(index),
                "mono8 measures \"%s\" as %d x %d px (8 px per character)", text, width, height);
}

// Runs queue steps until the container reaches `want`, fails, or the queue
// has no more work; the status it ended in.
int32_t settle(stream2_container* container, int32_t want)
{
    const uint64_t until = os_perf_counter() + k_queue_limit_ticks;
    int32_t status = stream2_container_get_status(container);
    while (status != want && status != STREAM2_STATUS_FAILED && os_perf_counter() < until) {
        const bool more = stream2_process_queue(true, false);
        status = stream2_container_get_status(container);
        if (!more) {
            break;
        }
        os_yield();
    }
    return status;
}

void check_streaming(check_counter& c)
{
    static mempool io_records("stream io records");
    static mempool permanent("stream permanent");
    static mempool records("stream records");
    static mempool temp("stream temp");
    static mempool window_records("stream window records");
    static stream2_mempool_allocator allocator;
    void* const cpu_window = heap_alloc_locked(k_window_cpu, 64);
    void* const gpu_window = heap_alloc_locked(k_window_gpu, 64);
    bool ok = cpu_window && gpu_window && heap_pool(io_records, k_io_records, "stream io records") &&
              heap_pool(permanent, k_stream_permanent, "stream permanent") &&
              heap_pool(records, k_stream_small, "stream records") && heap_pool(temp, k_stream_small, "stream temp") &&
              heap_pool(window_records, k_window_records, "stream window records") && io_system_start(&io_records, 256);
    const bool io_started = ok;
    if (ok) {
        xml_table_set_pool_manager(common_page_pool());
        stream2_init_params params;
        params.permanent = &permanent;
        params.pool_manager = common_page_pool();
        params.shared_prim_slots = 256;
        params.prim_by_container_slots = 256;
        ok = stream2_init(&params);
    }
    if (ok) {
        // One set holding one allocator that takes the window's first part.
        stream2_window_set(cpu_window, k_window_cpu, gpu_window, k_window_gpu, &window_records);
        stream2_allocator_desc desc;
        stream2_allocator_desc_init(&desc);
        stream2_mempool_allocator_extra extra;
        extra.release_on_free = 1;
        ok = stream2_set_begin(1) && stream2_window_place(&desc, 64 * 1024, 16, 0, 16);
        if (ok) {
            desc.index = k_stream_allocator;
            desc.name = k_stream_allocator_name;
            ok = stream2_mempool_allocator_setup(&allocator, &desc, &extra) &&
                 stream2_allocator_register(&allocator, &desc) == &allocator;
        }
        stream2_allocator_set* const set = stream2_set_end();
        ok = ok && set && stream2_allocator_set_activate(set);
    }
    if (ok) {
        stream2_prim_type_desc prim;
        prim.id = k_stream_prim_type;
        prim.name = k_stream_prim_type_name;
        prim.load = sample_load;
        prim.unload = sample_unload;
        prim.cpu_alignment = 16;
        stream2_container_type_desc type;
        type.id = k_stream_container_type;
        type.name = k_stream_container_type_name;
        type.default_allocator = k_stream_allocator;
        ok = stream2_prim_type_register(&prim, &permanent) && stream2_container_type_register(&type, &permanent);
    }
    report_text(c, ok, "streaming allocator \"%s\" over a %llu KiB window, prim type \"%s\" checks its bytes",
                k_stream_allocator_name, static_cast<unsigned long long>(k_window_cpu / 1024), k_stream_prim_type_name);

    stream2_container* container = nullptr;
    if (ok) {
        stream2_definition_source source;
        source.path = k_stream_definition;
        source.record_allocator = &records;
        source.temp_allocator = &temp;
        source.required = 1;
        if (stream2_container_load_definition(&source)) {
            container = stream2_container_find(k_stream_container);
        }
    }
    // A prim that cannot be made is left out of its container, which would
    // then load with nothing in it: the count shows it.
    const int32_t prims = container ? stream2_container_get_prim_count(container) : 0;
    report_text(c, container && prims == 1, "%s defines the packed container \"%s\" (%d prim)", k_stream_definition,
                k_stream_container, static_cast<int>(prims));

    bool loaded = false;
    const bool requested = container && stream2_container_request(container);
    if (requested) {
        loaded = settle(container, STREAM2_STATUS_LOADED) == STREAM2_STATUS_LOADED;
    }
    report_text(c, loaded && g_sample.loads == 1 && g_sample.bytes_ok,
                "the queue loads it from %s%s; its prim got the %zu bytes it expects", k_stream_container,
                STREAM2_PACKED_EXTENSION, sizeof(k_stream_sample) - 1);

    bool unloaded = false;
    if (requested) {
        // Also a failed load gives its reference back.
        stream2_container_release(container);
    }
    if (loaded) {
        unloaded = settle(container, STREAM2_STATUS_NOT_LOADED) == STREAM2_STATUS_NOT_LOADED && g_sample.unloads == 1 &&
                   allocator.is_empty();
    }
    c.report(unloaded, "released, it unloads and its allocator is empty again");
    if (io_started) {
        io_system_stop();
    }
}

void check_tunables(check_counter& c)
{
    xml_table_set_pool_manager(common_page_pool());
    const bool present = cfile_exists("tweak_table.xtbl");
    if (present) {
        tweak_table_load();
    }
    report_text(c,
                present && g_selfcheck_speed != k_speed_builtin && g_selfcheck_repeats != k_repeats_builtin &&
                    tweak_find("selfcheck_speed") >= 0 && tweak_find("SELFCHECK_REPEATS") >= 0,
                "tweak_table.xtbl sets Selfcheck_speed = %g and Selfcheck_repeats = %d",
                static_cast<double>(g_selfcheck_speed), static_cast<int>(g_selfcheck_repeats));
}

}  // namespace

void check_content(check_counter& c, const char* content_root)
{
    cfile_set_content_root(content_root);
    // Without the file layer (only when its pools cannot be had) no other
    // step can read anything.
    if (!check_archives(c)) {
        return;
    }
    static mempool content("content");
    const bool pool_ok = heap_pool(content, k_content_pool, "content");
    if (pool_ok) {
        check_bitmaps(c, content);
        check_font(c, content);
    } else {
        c.report(false, "content pool");
    }
    check_streaming(c);
    check_tunables(c);
}
