#include "game/gamewide/player_profile.h"

#include <cstdio>
#include <cstring>

#include "game/controls/control_bindings.h"
#include "game/gameplay/horde_mode/horde_mode.h"
#include "game/gamesave/savegame_files.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/gameplay_state.h"
#include "game/interface/player_options.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_online.h"
#include "game/stats/stats.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "platform/os/os.h"

namespace {

constexpr int32_t KIND_LOAD = 1;
constexpr int32_t KIND_SAVE = 2;
// What an operation asks of the pool manager (plus 256 bytes).
constexpr uint64_t LOAD_SIZE = PROFILE_SIZE;
constexpr uint64_t SAVE_SIZE = 221720;
constexpr uint64_t POOL_SLACK = 256;
// The threads ask 16 KiB (the OS layer raises it to its minimum); sanitizer
// builds need room for their redzones and shadow frames.
#ifdef SKYLINE_SANITIZED
constexpr uint32_t THREAD_STACK = 512 * 1024;
#else
constexpr uint32_t THREAD_STACK = 16 * 1024;
#endif
constexpr uint32_t EXIT_OK = 0;
constexpr uint32_t EXIT_FAILED = 0xFFFFFFFFu;  // -1

// How the load thread found the file.
enum file_state : int32_t {
    FILE_READ = 0,
    FILE_MISSING = 1,
    FILE_DAMAGED = 2,  // there, but not exactly the profile's size, or unreadable
};

using completion_fn = void (*)(bool failed, uint64_t result);

// The running operation. Begin and end change it under the profile lock;
// its thread reads only the file name, the buffer and keep_aside, and
// writes only the buffer and file_state, all before it ends (the thread
// table's lock orders that before the main thread's poll sees the end).
struct profile_operation {
    bool busy = false;
    int32_t kind = KIND_LOAD;
    thread_handle thread = THREAD_HANDLE_NONE;
    virtual_mempool* vpool = nullptr;
    uint8_t* buffer = nullptr;
    uint32_t buffer_size = 0;
    char file_name[32] = {};
    completion_fn callback = nullptr;
    uint64_t result = 0;
    bool keep_aside = false;
    int32_t file_state = FILE_READ;
};

os_critical_section g_profile_lock;
profile_operation g_op;
mempool g_profile_pool("profile_pool");
player_profile g_live;

// Not part of the operation: kept between operations, main thread only.
bool g_load_deferred = false;
online_user_id g_owner;
int32_t g_loaded_join_type = COOP_SETTING_DEFAULT;
int32_t g_loaded_friendly_fire = COOP_SETTING_DEFAULT;
// The file on disk is damaged: the next save moves it aside first.
bool g_keep_aside = false;
profile_load_report g_last_load{};

uint8_t* at(player_profile* profile, uint32_t offset)
{
    return profile->image + offset;
}
const uint8_t* at(const player_profile* profile, uint32_t offset)
{
    return profile->image + offset;
}

int32_t setting_in_range(uint32_t value)
{
    // "murrow_pell" picks one of three texts: a value from a file outside
    // them takes the default.
    return value <= 2 ? static_cast<int32_t>(value) : COOP_SETTING_DEFAULT;
}

void report_file(const char* what)
{
    char path[SAVE_PATH_SIZE];
    if (!savegame_file_path(path, sizeof path, PROFILE_FILE_NAME)) {
        std::snprintf(path, sizeof path, "%s", PROFILE_FILE_NAME);
    }
    debug_error(false, "profile", "Player profile %s is damaged (%s); it is kept aside at the next save", path, what);
}

// ---- threads ----

uint32_t profile_load_thread(void* arg)
{
    profile_operation* const op = static_cast<profile_operation*>(arg);
    if (savegame_read_file(op->file_name, op->buffer, PROFILE_SIZE)) {
        op->file_state = FILE_READ;
        return EXIT_OK;
    }
    op->file_state = savegame_file_exists(op->file_name) ? FILE_DAMAGED : FILE_MISSING;
    return EXIT_FAILED;
}

uint32_t profile_save_thread(void* arg)
{
    profile_operation* const op = static_cast<profile_operation*>(arg);
    if (op->keep_aside) {
        char aside[sizeof op->file_name + 8];
        std::snprintf(aside, sizeof aside, "%s.damaged", op->file_name);
        savegame_rename_file(op->file_name, aside);
    }
    return savegame_write_file(op->file_name, op->buffer, PROFILE_SIZE) ? EXIT_OK : EXIT_FAILED;
}

// ---- beginning and ending ----

bool profile_io_begin(uint64_t size, int32_t kind)
{
    const os_critical_section_scope hold(g_profile_lock);
    if (g_op.busy) {
        return false;
    }
    virtual_mempool* const vpool = common_page_pool()->pool_manager_get_pool("profile_vpool", size + POOL_SLACK);
    if (vpool == nullptr) {
        return false;
    }
    void* const block = vpool->alloc(size + POOL_SLACK, 16);
    if (block == nullptr) {
        common_page_pool()->pool_manager_release_pool(vpool);
        return false;
    }
    g_profile_pool.init(block, size + POOL_SLACK, "profile_pool", 16, 0);
    g_op.vpool = vpool;
    g_op.kind = kind;
    g_op.busy = true;
    g_op.callback = nullptr;
    g_op.result = 0;
    g_op.thread = THREAD_HANDLE_NONE;
    g_op.buffer = nullptr;
    return true;
}

void profile_io_end(bool failed)
{
    completion_fn callback = nullptr;
    uint64_t result = 0;
    {
        const os_critical_section_scope hold(g_profile_lock);
        if (!g_op.busy) {
            return;
        }
        g_profile_pool.release_all();
        g_profile_pool.init(nullptr, 0, "profile_pool", 16, 0);
        common_page_pool()->pool_manager_release_pool(g_op.vpool);
        g_op.vpool = nullptr;
        g_op.buffer = nullptr;
        g_op.thread = THREAD_HANDLE_NONE;
        g_op.busy = false;
        callback = g_op.callback;
        result = g_op.result;
    }
    if (callback != nullptr) {
        callback(failed, result);
    }
}

// Starts the operation's thread over its buffer; on failure the operation
// ends as failed.
bool start_thread(thread_entry_fn entry, const char* name)
{
    std::snprintf(g_op.file_name, sizeof g_op.file_name, "%s", PROFILE_FILE_NAME);
    thread_table_init(nullptr, nullptr);
    g_op.thread = thread_create(entry, &g_op, THREAD_ROLE_SAVE, THREAD_PRIORITY_NORMAL, name, THREAD_STACK);
    if (g_op.thread == THREAD_HANDLE_NONE) {
        profile_io_end(true);
        return false;
    }
    return true;
}

// ---- the loaded profile ----

void reset_block()
{
    profile_attach_options_block(&g_live);
    controls_sync_pad_invert_y(false, true, true);
    profile_set_save_requested(&g_live, true);
    profile_set_options_dirty(&g_live, true);
}

// Versions 15 and 16 kept the game options at offset 4 and the co-op values
// and the horde record further on.
void convert_block()
{
    uint8_t* const block = profile_options_block(&g_live);
    uint8_t old[OLD_BLOCK_KEPT];
    std::memcpy(old, block, sizeof old);
    put_le32(block + BLOCK_VERSION, PROFILE_BLOCK_VERSION_CURRENT);
    put_le64(block + BLOCK_MARK, PROFILE_BLOCK_MARK);
    // Up to byte 1,060 of the 4,096-byte area.
    std::memcpy(block + BLOCK_OPTIONS, old + 4, OLD_BLOCK_KEPT - 4);
    std::memset(block + BLOCK_OPTIONS + OLD_BLOCK_KEPT - 4, 0, 4);
    put_le32(block + BLOCK_JOIN_TYPE, get_le32(old + OLD_BLOCK_JOIN_TYPE));
    put_le32(block + BLOCK_FRIENDLY_FIRE, get_le32(old + OLD_BLOCK_FRIENDLY_FIRE));
    std::memcpy(block + BLOCK_HORDE, old + OLD_BLOCK_HORDE, HORDE_MODE_RECORD_SIZE);
}

void profile_loaded(bool failed, uint64_t)
{
    if (!failed) {
        g_last_load.block_version = profile_block_size(&g_live) == 0 ? 0 : profile_block_version(&g_live);
        if (profile_block_size(&g_live) == 0) {
            reset_block();
        } else {
            const uint32_t version = profile_block_version(&g_live);
            if (version == 15 || version == 16) {
                g_last_load.converted = true;
                convert_block();
            } else if (version != PROFILE_BLOCK_VERSION_CURRENT) {
                char what[48];
                std::snprintf(what, sizeof what, "options block version %u", version);
                report_file(what);
                g_keep_aside = true;
                g_last_load.file_damaged = true;
                stats_damaged_dialog_show();
                reset_block();
            }
        }
        player_options_record stored;
        std::memcpy(stored.bytes, profile_options_block(&g_live) + BLOCK_OPTIONS, sizeof stored.bytes);
        player_options_copy_in(player_options_live(), &stored);
        player_options_apply(player_options_live());

        g_loaded_join_type = profile_block_join_type(&g_live);
        g_loaded_friendly_fire = profile_block_friendly_fire(&g_live);
        if (multi_is_host_or_offline()) {
            coop_join_type_set(g_loaded_join_type);
            coop_friendly_fire_set(g_loaded_friendly_fire);
        }
        horde_mode_record_restore(profile_options_block(&g_live) + BLOCK_HORDE);
    }
    stats_read_from_profile();
}

// Steps 1 and 2 of the completion: the image read (null when the read
// failed) or the fallback becomes the live, valid profile.
void accept_image(const uint8_t* read_image, int32_t state)
{
    static player_profile image;
    g_last_load = profile_load_report{};
    g_last_load.file_read = read_image != nullptr;
    g_last_load.file_damaged = state == FILE_DAMAGED;
    if (read_image != nullptr) {
        std::memcpy(image.image, read_image, PROFILE_SIZE);
    } else if (profile_is_valid(&g_live)) {
        profile_copy(&image, &g_live);
    } else {
        profile_set_defaults(&image);
    }
    if (state == FILE_DAMAGED) {
        report_file("not the profile's size, or unreadable");
        g_keep_aside = true;
    }
    profile_set_valid(&image, true);
    profile_set_options_dirty(&image, false);
    // The stored reference is ignored: the block is always the one in the
    // image's options area.
    put_le64(at(&image, PROFILE_BLOCK_REFERENCE), 0);
    profile_copy(&g_live, &image);
}

void profile_complete_load()
{
    uint32_t code = EXIT_FAILED;
    if (!thread_exit_code(g_op.thread, &code)) {
        return;
    }
    accept_image(code == EXIT_OK ? g_op.buffer : nullptr, code == EXIT_OK ? FILE_READ : g_op.file_state);
    profile_io_end(false);
}

bool signed_in_ids(online_user_id* ids)
{
    if (!online_user_signed_in()) {
        return false;
    }
    online_user_ids(ids);
    return true;
}

bool profile_save_start()
{
    if (!online_user_signed_in() || g_op.busy || !profile_is_valid(&g_live)) {
        return false;
    }
    if (profile_options_dirty(&g_live)) {
        uint8_t* const block = profile_options_block(&g_live);
        put_le32(block + BLOCK_VERSION, PROFILE_BLOCK_VERSION_CURRENT);
        player_options_record* const options = player_options_live();
        player_options_capture(options);
        std::memcpy(block + BLOCK_OPTIONS, options->bytes, PLAYER_OPTIONS_RECORD_SIZE);
        put_le32(block + BLOCK_OPTIONS, PLAYER_OPTIONS_VERSION);
        const bool authority = multi_is_host_or_offline();
        put_le32(block + BLOCK_JOIN_TYPE, static_cast<uint32_t>(authority ? coop_join_type_get() : g_loaded_join_type));
        put_le32(block + BLOCK_FRIENDLY_FIRE,
                 static_cast<uint32_t>(authority ? coop_friendly_fire_get() : g_loaded_friendly_fire));
        horde_mode_record_store(block + BLOCK_HORDE);
        put_le32(at(&g_live, PROFILE_BLOCK_SIZE), PROFILE_BLOCK_USED);
        profile_set_save_requested(&g_live, true);
        profile_set_options_dirty(&g_live, false);
    } else if (!profile_save_requested(&g_live)) {
        return true;
    }
    if (!profile_io_begin(SAVE_SIZE, KIND_SAVE)) {
        return false;
    }
    // The time is only ever written; a profile that starts with 0 keeps 0.
    if (profile_save_time(&g_live) != 0) {
        const int64_t now = os_calendar_time();
        profile_set_save_time(&g_live, now > 0 ? now : 0);
    }
    g_op.buffer = static_cast<uint8_t*>(g_profile_pool.alloc(PROFILE_SIZE, 16));
    g_op.buffer_size = PROFILE_SIZE;
    if (g_op.buffer == nullptr) {
        profile_io_end(true);
        return false;
    }
    std::memcpy(g_op.buffer, g_live.image, PROFILE_SIZE);
    g_op.keep_aside = g_keep_aside;
    if (start_thread(&profile_save_thread, "save_profile")) {
        g_keep_aside = false;
    }
    profile_set_save_requested(&g_live, false);
    return true;
}

void write_bindings(player_profile* profile, const control_key_binding* keys, uint32_t key_count,
                    const control_second_binding* seconds, uint32_t second_count)
{
    put_le32(at(profile, PROFILE_BINDINGS_VERSION), PROFILE_BINDINGS_CURRENT);
    put_le32(at(profile, PROFILE_KEY_COUNT), key_count);
    put_le32(at(profile, PROFILE_SECOND_COUNT), second_count);
    for (uint32_t i = 0; i < key_count && i < CONTROL_KEY_BINDINGS; ++i) {
        uint8_t* const entry = at(profile, PROFILE_KEY_BINDINGS + i * PROFILE_KEY_BINDING_SIZE);
        put_le32(entry, keys[i].action);
        for (uint32_t v = 0; v < 4; ++v) {
            put_le32(entry + 4 + 4 * v, keys[i].values[v]);
        }
    }
    for (uint32_t i = 0; i < second_count && i < CONTROL_SECOND_BINDINGS; ++i) {
        uint8_t* const entry = at(profile, PROFILE_SECOND_BINDINGS + i * PROFILE_SECOND_BINDING_SIZE);
        put_le32(entry, seconds[i].index);
        for (uint32_t p = 0; p < 4; ++p) {
            put_le32(entry + 4 + 8 * p, seconds[i].pairs[p][0]);
            put_le32(entry + 8 + 8 * p, seconds[i].pairs[p][1]);
        }
        put_le32(entry + 36, seconds[i].value);
    }
}

}  // namespace

// ---- accessors ----

player_profile* profile_get()
{
    return &g_live;
}

bool profile_is_valid(const player_profile* profile)
{
    return *at(profile, PROFILE_VALID) != 0;
}

bool profile_save_requested(const player_profile* profile)
{
    return *at(profile, PROFILE_SAVE_REQUESTED) != 0;
}

bool profile_options_dirty(const player_profile* profile)
{
    return *at(profile, PROFILE_OPTIONS_DIRTY) != 0;
}

void profile_set_valid(player_profile* profile, bool value)
{
    *at(profile, PROFILE_VALID) = value ? 1 : 0;
}

void profile_set_save_requested(player_profile* profile, bool value)
{
    *at(profile, PROFILE_SAVE_REQUESTED) = value ? 1 : 0;
}

void profile_set_options_dirty(player_profile* profile, bool value)
{
    *at(profile, PROFILE_OPTIONS_DIRTY) = value ? 1 : 0;
}

uint32_t profile_block_size(const player_profile* profile)
{
    return get_le32(at(profile, PROFILE_BLOCK_SIZE));
}

uint32_t profile_block_version(const player_profile* profile)
{
    return get_le32(profile_options_block(profile) + BLOCK_VERSION);
}

int64_t profile_save_time(const player_profile* profile)
{
    return static_cast<int64_t>(get_le64(at(profile, PROFILE_SAVE_TIME)));
}

void profile_set_save_time(player_profile* profile, int64_t seconds)
{
    put_le64(at(profile, PROFILE_SAVE_TIME), static_cast<uint64_t>(seconds));
}

uint8_t* profile_options_block(player_profile* profile)
{
    return at(profile, PROFILE_OPTIONS_AREA);
}

const uint8_t* profile_options_block(const player_profile* profile)
{
    return at(profile, PROFILE_OPTIONS_AREA);
}

uint8_t profile_options_bits(const player_profile* profile)
{
    return profile_options_block(profile)[BLOCK_OPTION_BITS];
}

void profile_set_options_bits(player_profile* profile, uint8_t bits)
{
    profile_options_block(profile)[BLOCK_OPTION_BITS] = bits;
}

int32_t profile_block_join_type(const player_profile* profile)
{
    return setting_in_range(get_le32(profile_options_block(profile) + BLOCK_JOIN_TYPE));
}

int32_t profile_block_friendly_fire(const player_profile* profile)
{
    return setting_in_range(get_le32(profile_options_block(profile) + BLOCK_FRIENDLY_FIRE));
}

// ---- record operations ----

void profile_set_defaults(player_profile* profile)
{
    std::memset(profile->image, 0, sizeof profile->image);
    control_key_binding keys[CONTROL_KEY_BINDINGS];
    control_second_binding seconds[CONTROL_SECOND_BINDINGS];
    uint32_t key_count = 0;
    uint32_t second_count = 0;
    controls_get_default_bindings(keys, &key_count, seconds, &second_count);
    write_bindings(profile, keys, key_count, seconds, second_count);
    profile_attach_options_block(profile);
}

void profile_attach_options_block(player_profile* profile)
{
    uint8_t* const block = profile_options_block(profile);
    put_le32(block + BLOCK_VERSION, PROFILE_BLOCK_VERSION_CURRENT);
    put_le64(block + BLOCK_MARK, PROFILE_BLOCK_MARK);
    player_options_record options;
    player_options_defaults(&options);
    std::memcpy(block + BLOCK_OPTIONS, options.bytes, sizeof options.bytes);
    put_le32(block + BLOCK_JOIN_TYPE, COOP_SETTING_DEFAULT);
    put_le32(block + BLOCK_FRIENDLY_FIRE, COOP_SETTING_DEFAULT);
}

void profile_copy(player_profile* destination, const player_profile* source)
{
    if (destination != source) {
        std::memcpy(destination->image, source->image, PROFILE_SIZE);
    }
}

// ---- stats pages ----

bool profile_stats_next(const player_profile* profile, profile_stats_cursor* cursor, const uint8_t** entry,
                        uint32_t* length)
{
    while (cursor->page < PROFILE_STATS_PAGES && !cursor->damaged) {
        // The count comes from the file: a page is walked only when it
        // lies within the page.
        const uint32_t used = get_le32(at(profile, PROFILE_PAGE_USED + 4 * cursor->page));
        if (used > PROFILE_STATS_PAGE_SIZE) {
            cursor->damaged = true;
            return false;
        }
        if (cursor->offset < used) {
            const uint8_t* const page = at(profile, cursor->page * PROFILE_STATS_PAGE_SIZE);
            const uint32_t size = page[cursor->offset];
            if (cursor->offset + 1 + size > used) {
                cursor->damaged = true;
                return false;
            }
            *entry = page + cursor->offset + 1;
            *length = size;
            cursor->offset += 1 + size;
            return true;
        }
        ++cursor->page;
        cursor->offset = 0;
    }
    return false;
}

void profile_stats_begin(profile_stats_writer* writer, player_profile* profile)
{
    std::memset(profile->image, 0, PROFILE_STATS_PAGES * PROFILE_STATS_PAGE_SIZE);
    for (uint32_t page = 0; page < PROFILE_STATS_PAGES; ++page) {
        put_le32(at(profile, PROFILE_PAGE_USED + 4 * page), 0);
    }
    *writer = profile_stats_writer{profile, 0, false};
}

bool profile_stats_append(profile_stats_writer* writer, const void* bytes, uint32_t length)
{
    if (writer->closed || length > PROFILE_STATS_ENTRY_MAX) {
        return false;
    }
    while (writer->page < PROFILE_STATS_PAGES) {
        uint8_t* const used_field = at(writer->profile, PROFILE_PAGE_USED + 4 * writer->page);
        const uint32_t used = get_le32(used_field);
        if (used + 1 + length < PROFILE_STATS_PAGE_SIZE) {
            uint8_t* const page = at(writer->profile, writer->page * PROFILE_STATS_PAGE_SIZE);
            page[used] = static_cast<uint8_t>(length);
            if (length != 0) {
                std::memcpy(page + used + 1, bytes, length);
            }
            put_le32(used_field, used + 1 + length);
            return true;
        }
        ++writer->page;
    }
    writer->closed = true;
    return false;
}

// ---- operations ----

void profile_reload_for_user()
{
    profile_shutdown();
    profile_set_defaults(&g_live);
    online_user_id_clear(&g_owner);
    signed_in_ids(&g_owner);
    g_load_deferred = false;
    player_options_record defaults;
    player_options_defaults(&defaults);
    player_options_copy_in(player_options_live(), &defaults);
    player_options_apply(player_options_live());
    controls_sync_pad_invert_y(false, false, true);
    player_options_capture(player_options_live());
    profile_load_start();
}

bool profile_load_start()
{
    online_update();
    online_user_id signed_in;
    if (!signed_in_ids(&signed_in)) {
        return false;
    }
    if (g_op.busy) {
        g_load_deferred = true;
        return false;
    }
    g_load_deferred = false;
    if (!profile_io_begin(LOAD_SIZE, KIND_LOAD)) {
        return false;
    }
    g_op.callback = &profile_loaded;
    g_op.result = 0;
    online_user_id_copy(&g_owner, &signed_in);
    g_op.buffer = static_cast<uint8_t*>(g_profile_pool.alloc(PROFILE_SIZE, 16));
    g_op.buffer_size = PROFILE_SIZE;
    g_op.file_state = FILE_READ;
    if (g_op.buffer == nullptr) {
        profile_io_end(true);
        return false;
    }
    return start_thread(&profile_load_thread, "load_profile");
}

void profile_update()
{
    if (g_op.busy) {
        if (g_op.kind == KIND_LOAD) {
            profile_complete_load();
        } else {
            uint32_t code = EXIT_FAILED;
            if (thread_exit_code(g_op.thread, &code)) {
                profile_io_end(code != EXIT_OK);
            }
        }
        return;
    }
    online_user_id signed_in;
    const bool have_user = signed_in_ids(&signed_in);
    const bool new_user =
        have_user && !online_user_id_equal(&g_owner, &signed_in) && online_user_has_account(&signed_in);
    if (g_load_deferred || new_user) {
        profile_load_start();
        return;
    }
    const game_state_id top = game_state_get_current();
    if ((horde_mode_is_on() || top == GAME_STATE_TITLE || top == GAME_STATE_INGAME_MENU) &&
        (profile_save_requested(&g_live) || profile_options_dirty(&g_live))) {
        profile_save_start();
    }
}

bool profile_request_save()
{
    if (!online_user_signed_in() || g_op.busy || !profile_is_valid(&g_live)) {
        return false;
    }
    profile_set_save_requested(&g_live, true);
    profile_set_options_dirty(&g_live, true);
    return profile_save_start();
}

void profile_save_if_requested()
{
    if (!g_op.busy && (profile_save_requested(&g_live) || profile_options_dirty(&g_live))) {
        profile_save_start();
    }
}

void profile_apply_bindings()
{
    if (!profile_is_valid(&g_live) || get_le32(at(&g_live, PROFILE_BINDINGS_VERSION)) != PROFILE_BINDINGS_CURRENT ||
        get_le32(at(&g_live, PROFILE_KEY_COUNT)) != CONTROL_KEY_BINDINGS ||
        get_le32(at(&g_live, PROFILE_SECOND_COUNT)) != CONTROL_SECOND_BINDINGS) {
        return;
    }
    control_key_binding keys[CONTROL_KEY_BINDINGS];
    control_second_binding seconds[CONTROL_SECOND_BINDINGS];
    for (uint32_t i = 0; i < CONTROL_KEY_BINDINGS; ++i) {
        const uint8_t* const entry = at(&g_live, PROFILE_KEY_BINDINGS + i * PROFILE_KEY_BINDING_SIZE);
        keys[i].action = get_le32(entry);
        for (uint32_t v = 0; v < 4; ++v) {
            keys[i].values[v] = get_le32(entry + 4 + 4 * v);
        }
    }
    for (uint32_t i = 0; i < CONTROL_SECOND_BINDINGS; ++i) {
        const uint8_t* const entry = at(&g_live, PROFILE_SECOND_BINDINGS + i * PROFILE_SECOND_BINDING_SIZE);
        seconds[i].index = get_le32(entry);
        for (uint32_t p = 0; p < 4; ++p) {
            seconds[i].pairs[p][0] = get_le32(entry + 4 + 8 * p);
            seconds[i].pairs[p][1] = get_le32(entry + 8 + 8 * p);
        }
        seconds[i].value = get_le32(entry + 36);
    }
    controls_apply_binding_snapshot(keys, CONTROL_KEY_BINDINGS, seconds, CONTROL_SECOND_BINDINGS);
}

void profile_store_current_bindings()
{
    control_key_binding keys[CONTROL_KEY_BINDINGS];
    control_second_binding seconds[CONTROL_SECOND_BINDINGS];
    uint32_t key_count = 0;
    uint32_t second_count = 0;
    controls_get_current_bindings(keys, &key_count, seconds, &second_count);
    std::memset(at(&g_live, PROFILE_KEY_BINDINGS), 0, PROFILE_RESERVED_END - PROFILE_KEY_BINDINGS);
    write_bindings(&g_live, keys, key_count, seconds, second_count);
}

void profile_shutdown()
{
    if (!g_op.busy) {
        return;
    }
    if (g_op.thread != THREAD_HANDLE_NONE) {
        thread_wait(g_op.thread);
    }
    // The loaded image is not taken: the operation only ends.
    g_op.callback = nullptr;
    profile_io_end(true);
}

profile_load_report profile_last_load()
{
    return g_last_load;
}

bool profile_busy()
{
    return g_op.busy;
}

uint64_t profile_io_thread()
{
    return g_op.thread;
}

void profile_load_from_memory(const void* bytes, size_t size)
{
    if (g_op.busy) {
        return;
    }
    const bool whole = bytes != nullptr && size == PROFILE_SIZE;
    accept_image(whole ? static_cast<const uint8_t*>(bytes) : nullptr, whole ? FILE_READ : FILE_DAMAGED);
    profile_loaded(false, 0);
}
