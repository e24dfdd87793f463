#include "game/level/package_manager.h"

#include <cstdio>
#include <cstring>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/allocator.h"
#include "platform/os/os.h"

namespace {

// Install results.
constexpr int32_t INSTALL_DONE = 1;
constexpr int32_t INSTALL_CORRUPT = 2;
constexpr int32_t INSTALL_PRESENT = 3;
constexpr int32_t INSTALL_TOO_NEW = 4;

constexpr const char* PACKAGE_FOLDER = "cache";

struct scan_state {
    dlc_package* items[PACKAGE_SLOTS];
    uint32_t count;
    uint32_t cursor;
    bool done;
    uint32_t installed;
    bool corrupt_found;
    bool too_new_found;
};

struct manager_state {
    bool initialised = false;
    bool published = false;
    int32_t current = PACKAGE_STATE_IDLE;
    int32_t requested = PACKAGE_STATE_IDLE;
    uint8_t max_packages = 0;
    uint8_t max_order = 0;
    void (*enumerate)(dlc_package_list*) = nullptr;
    uint8_t (*may_mount)(uint8_t) = nullptr;
    v_allocator* pool = nullptr;
    package_handler handlers[PACKAGE_MAX_HANDLERS]{};
    uint32_t handler_count = 0;
    dlc_package builtins[PACKAGE_BUILTINS]{};
    scan_state scan{};
    dlc_package slots[PACKAGE_SLOTS]{};
    dlc_package* listed[PACKAGE_SLOTS]{};
    uint32_t listed_count = 0;
    // The first mount of a run also mounts the packfiles and hands the
    // packages that have one to the handlers; later mounts only the others.
    bool packfile_pass = true;
};

manager_state g_manager;

os_critical_section g_current_lock;
os_critical_section g_published_lock;
os_critical_section g_requested_lock;
// Recursive: the handlers run under it and call back into the queries.
os_critical_section g_slots_lock;

using slots_guard = os_critical_section_scope;

int32_t read_current()
{
    const os_critical_section_scope guard(g_current_lock);
    return g_manager.current;
}

int32_t read_requested()
{
    const os_critical_section_scope guard(g_requested_lock);
    return g_manager.requested;
}

void set_requested(int32_t state)
{
    const os_critical_section_scope guard(g_requested_lock);
    g_manager.requested = state;
}

bool read_published()
{
    const os_critical_section_scope guard(g_published_lock);
    return g_manager.published;
}

// Copies at most `limit` characters of `text` (not trusted to be
// terminated within `limit`) and terminates.
void copy_bounded(char* out, const char* text, size_t limit)
{
    const size_t length = strnlen(text, limit);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

void clear_slots_and_list()
{
    const slots_guard guard(g_slots_lock);
    std::memset(g_manager.slots, 0, sizeof(g_manager.slots));
    std::memset(g_manager.listed, 0, sizeof(g_manager.listed));
    g_manager.listed_count = 0;
}

int32_t package_install(const dlc_package& candidate, const char* folder)
{
    if (candidate.order > g_manager.max_order) {
        return INSTALL_TOO_NEW;
    }
    if (candidate.id == 0 || candidate.id > 254 || candidate.order == 0) {
        return INSTALL_CORRUPT;
    }
    dlc_package& slot = g_manager.slots[candidate.id];
    if (slot.id != 0) {
        return INSTALL_PRESENT;
    }
    std::memset(&slot, 0, sizeof(slot));
    slot.id = candidate.id;
    slot.order = candidate.order;
    copy_bounded(slot.folder, folder, sizeof(slot.folder) - 1);
    slot.content_mask = candidate.content_mask;
    if (candidate.packfile[0] != '\0') {
        copy_bounded(slot.packfile, candidate.packfile, sizeof(slot.packfile) - 1);
        copy_bounded(slot.prefix, candidate.packfile, sizeof(slot.prefix) - 1);
        slot.secondary_id = candidate.id;
    } else {
        slot.secondary_id = candidate.secondary_id;
    }
    for (uint32_t index = 0; index < g_manager.handler_count; ++index) {
        const package_handler& handler = g_manager.handlers[index];
        if (handler.install_check != nullptr && (slot.content_mask & (uint64_t{1} << index)) != 0 &&
            !handler.install_check(0, candidate.id)) {
            return INSTALL_CORRUPT;
        }
    }
    return INSTALL_DONE;
}

void scan_enter()
{
    clear_slots_and_list();
    scan_state& scan = g_manager.scan;
    scan = scan_state{};
    scan.done = true;
    dlc_package_list candidates{scan.items, 0, g_manager.max_packages};
    if (candidates.capacity > PACKAGE_SLOTS) {
        candidates.capacity = PACKAGE_SLOTS;
    }
    if (g_manager.enumerate != nullptr) {
        g_manager.enumerate(&candidates);
    }
    scan.count = candidates.count < candidates.capacity ? candidates.count : candidates.capacity;
    if (scan.count > 0) {
        scan.done = false;
        return;
    }
    package_publish(true);
    set_requested(PACKAGE_STATE_IDLE);
}

void scan_update()
{
    scan_state& scan = g_manager.scan;
    if (scan.done) {
        return;
    }
    const dlc_package* const candidate = scan.items[scan.cursor];
    if (candidate != nullptr) {
        const bool own_flag = (candidate->flags & (PACKAGE_FLAG_PACKFILE | PACKAGE_FLAG_ALWAYS)) != 0;
        if (own_flag || (g_manager.may_mount != nullptr && g_manager.may_mount(candidate->id) != 0)) {
            const slots_guard guard(g_slots_lock);
            switch (package_install(*candidate, PACKAGE_FOLDER)) {
                case INSTALL_DONE: {
                    dlc_package& slot = g_manager.slots[candidate->id];
                    slot.flags =
                        static_cast<uint8_t>(slot.flags | PACKAGE_FLAG_INSTALLED |
                                             (candidate->flags & (PACKAGE_FLAG_PACKFILE | PACKAGE_FLAG_ALWAYS)));
                    ++scan.installed;
                    break;
                }
                case INSTALL_CORRUPT:
                    scan.corrupt_found = true;
                    break;
                case INSTALL_TOO_NEW:
                    scan.too_new_found = true;
                    break;
                default:  // already present: skipped silently
                    break;
            }
        }
    }
    ++scan.cursor;
    if (scan.cursor >= scan.count) {
        scan.done = true;
        set_requested(PACKAGE_STATE_IDLE);
        package_publish(true);
    }
}

// The listed installed packages whose packfile flag equals the packfile
// pass and whose mask has `bit`, in list order.
uint32_t handler_packages(uint64_t bit, dlc_package** out)
{
    uint32_t count = 0;
    for (uint32_t at = 0; at < g_manager.listed_count && count < PACKAGE_SLOTS; ++at) {
        dlc_package* const package = g_manager.listed[at];
        const bool installed = (package->flags & PACKAGE_FLAG_INSTALLED) != 0;
        const bool has_packfile = (package->flags & PACKAGE_FLAG_PACKFILE) != 0;
        if (installed && has_packfile == g_manager.packfile_pass && (package->content_mask & bit) != 0) {
            out[count++] = package;
        }
    }
    return count;
}

// Gives each handler that has the callback (mount or unmount) its
// packages, when it has any.
void hand_to_handlers(bool mount)
{
    dlc_package* packages[PACKAGE_SLOTS];
    for (uint32_t index = 0; index < g_manager.handler_count; ++index) {
        const package_handler& handler = g_manager.handlers[index];
        void (*const callback)(dlc_package* const*, uint32_t) = mount ? handler.mount : handler.unmount;
        if (callback == nullptr) {
            continue;
        }
        const uint32_t count = handler_packages(uint64_t{1} << index, packages);
        if (count > 0) {
            callback(packages, count);
        }
    }
}

// Sets or clears the mounted flag of every slot that holds a package.
void set_mounted(bool mounted)
{
    for (dlc_package& slot : g_manager.slots) {
        if (slot.id != 0) {
            slot.flags =
                static_cast<uint8_t>(mounted ? slot.flags | PACKAGE_FLAG_MOUNTED : slot.flags & ~PACKAGE_FLAG_MOUNTED);
        }
    }
}

void sort_listed()
{
    if (g_manager.listed_count > 1) {
        packages_sort(g_manager.listed, 0, static_cast<int32_t>(g_manager.listed_count) - 1, package_order_by_number);
    }
}

void mount_packfile(const dlc_package& package)
{
    const size_t length = strnlen(package.packfile, sizeof(package.packfile));
    if (length == 0) {
        return;  // a package that names no archive has nothing to mount
    }
    if (length + 6 > sizeof(package.packfile)) {
        return;  // too long for the path; the handlers still get the package
    }
    char name[PACKAGE_FILE_NAME_SIZE + 8];
    char path[256];
    if (!path_set_extension(name, sizeof(name), package.packfile, "qpf_pc")) {
        return;
    }
    const int written = std::snprintf(path, sizeof(path), "%s%s%s", PACKAGE_FOLDER, "\\", name);
    if (written > 0 && static_cast<size_t>(written) < sizeof(path)) {
        packfile_mount(path);
    }
}

void packages_mount()
{
    const slots_guard guard(g_slots_lock);
    sort_listed();
    const uint32_t access = cfile_get_access_flag();
    cfile_set_access_flag(0);
    if (g_manager.packfile_pass) {
        for (uint32_t at = 0; at < g_manager.listed_count; ++at) {
            const dlc_package& package = *g_manager.listed[at];
            if ((package.flags & PACKAGE_FLAG_INSTALLED) != 0 && (package.flags & PACKAGE_FLAG_PACKFILE) != 0) {
                mount_packfile(package);
            }
        }
    }
    hand_to_handlers(true);
    set_mounted(true);
    cfile_set_access_flag(access);
}

void mount_update()
{
    if (g_manager.packfile_pass) {
        packages_mount();
        g_manager.packfile_pass = false;
    }
    for (uint32_t index = 0; index < g_manager.handler_count; ++index) {
        if (g_manager.handlers[index].begin != nullptr) {
            g_manager.handlers[index].begin();
        }
    }
    packages_mount();
    set_requested(PACKAGE_STATE_IDLE);
}

// Packfiles stay mounted: only the handlers let go of the packages.
void packages_unmount()
{
    {
        const slots_guard guard(g_slots_lock);
        sort_listed();
        const uint32_t access = cfile_get_access_flag();
        cfile_set_access_flag(0);
        hand_to_handlers(false);
        cfile_set_access_flag(access);
        set_mounted(false);
    }
    set_requested(PACKAGE_STATE_IDLE);
}

void set_bit(uint8_t set[32], uint8_t id)
{
    set[id / 8] = static_cast<uint8_t>(set[id / 8] | (1u << (id % 8)));
}

void listed_mask(uint8_t out_set[32], uint8_t required)
{
    std::memset(out_set, 0, 32);
    if (!read_published()) {
        return;
    }
    const slots_guard guard(g_slots_lock);
    const uint32_t limit =
        g_manager.listed_count < g_manager.max_packages ? g_manager.listed_count : g_manager.max_packages;
    for (uint32_t at = 0; at < limit; ++at) {
        const dlc_package& package = *g_manager.listed[at];
        if ((package.flags & required) == required) {
            set_bit(out_set, package.id);
        }
    }
}

bool format_package_name(char out[PACKAGE_FILE_NAME_SIZE], const dlc_package* package, const char* name,
                         bool bare_for_base)
{
    out[0] = '\0';
    if (name == nullptr) {
        return false;
    }
    int written = 0;
    const bool bare = package == nullptr || package->prefix[0] == '\0' ||
                      (bare_for_base && (package->flags & PACKAGE_FLAG_BASE) != 0);
    if (bare) {
        written = std::snprintf(out, PACKAGE_FILE_NAME_SIZE, "%s", name);
    } else {
        // The prefix field is not trusted to be terminated.
        const size_t prefix_length = strnlen(package->prefix, sizeof(package->prefix));
        written = std::snprintf(out, PACKAGE_FILE_NAME_SIZE, "%.*s_%s", static_cast<int>(prefix_length),
                                package->prefix, name);
    }
    if (written < 0 || static_cast<size_t>(written) >= PACKAGE_FILE_NAME_SIZE) {
        out[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace

void package_manager_init(v_allocator* pool, const package_manager_config* config)
{
    if (g_manager.initialised || config == nullptr || config->max_packages == 255) {
        return;
    }
    {
        const os_critical_section_scope guard(g_published_lock);
        g_manager.published = false;
    }
    {
        const os_critical_section_scope guard(g_current_lock);
        g_manager.current = PACKAGE_STATE_IDLE;
    }
    set_requested(PACKAGE_STATE_IDLE);
    clear_slots_and_list();
    g_manager.pool = pool;
    if (pool != nullptr) {
        pool->reset();
    }
    g_manager.max_packages = config->max_packages;
    g_manager.enumerate = config->enumerate;
    g_manager.may_mount = config->may_mount;
    g_manager.handler_count = 0;
    for (uint32_t index = 0; config->handlers != nullptr && index < config->handler_count; ++index) {
        if (g_manager.handler_count < PACKAGE_MAX_HANDLERS) {
            g_manager.handlers[g_manager.handler_count++] = config->handlers[index];
        }
    }
    g_manager.max_order = config->max_order;
    std::memcpy(g_manager.builtins, config->builtins, sizeof(g_manager.builtins));
    g_manager.scan = scan_state{};
    g_manager.scan.done = true;
    g_manager.packfile_pass = true;
    g_manager.initialised = true;
}

void package_manager_shutdown()
{
    g_manager.initialised = false;
    {
        const os_critical_section_scope guard(g_published_lock);
        g_manager.published = false;
    }
    {
        const os_critical_section_scope guard(g_current_lock);
        g_manager.current = PACKAGE_STATE_IDLE;
    }
    set_requested(PACKAGE_STATE_IDLE);
    g_manager.handler_count = 0;
    clear_slots_and_list();
}

void package_manager_update(float)
{
    if (!g_manager.initialised) {
        return;
    }
    const int32_t current = read_current();
    const int32_t requested = read_requested();
    if (current < 0 || current > 3 || requested < 0 || requested > 3) {
        return;
    }
    if (current != requested && requested == PACKAGE_STATE_SCAN) {
        scan_enter();
    }
    switch (requested) {
        case PACKAGE_STATE_SCAN:
            scan_update();
            break;
        case PACKAGE_STATE_MOUNT:
            mount_update();
            break;
        case PACKAGE_STATE_UNMOUNT:
            packages_unmount();
            break;
        default:
            break;
    }
    const int32_t next = read_requested();
    const os_critical_section_scope guard(g_current_lock);
    g_manager.current = next;
}

void package_manager_request_state(int32_t state)
{
    if (g_manager.initialised) {
        set_requested(state);
    }
}

void package_manager_force_state(int32_t state)
{
    set_requested(state);
}

bool package_manager_state_is(int32_t state)
{
    return read_current() == state;
}

bool package_manager_is_initialised()
{
    return g_manager.initialised;
}

bool package_manager_is_published()
{
    return read_published();
}

bool package_corrupt_found()
{
    return g_manager.scan.corrupt_found;
}

bool package_too_new_found()
{
    return g_manager.scan.too_new_found;
}

void package_publish(bool flag)
{
    if (flag) {
        const slots_guard guard(g_slots_lock);
        for (const dlc_package& builtin : g_manager.builtins) {
            if (builtin.id != 0 && builtin.id < PACKAGE_SLOTS) {
                g_manager.slots[builtin.id] = builtin;
            }
        }
        const uint32_t capacity = g_manager.max_packages < PACKAGE_SLOTS ? g_manager.max_packages : PACKAGE_SLOTS;
        g_manager.listed_count = 0;
        for (uint32_t id = 1; id < PACKAGE_SLOTS && g_manager.listed_count < capacity; ++id) {
            dlc_package& slot = g_manager.slots[id];
            if (slot.id != 0 && (slot.flags & PACKAGE_FLAG_INSTALLED) != 0) {
                g_manager.listed[g_manager.listed_count++] = &slot;
            }
        }
    }
    const os_critical_section_scope guard(g_published_lock);
    g_manager.published = flag;
}

bool dlc_package_is_loaded(uint8_t package_id)
{
    if (package_id == 0 || package_id == 255) {
        return true;
    }
    const slots_guard guard(g_slots_lock);
    const dlc_package& slot = g_manager.slots[package_id];
    const uint8_t both = PACKAGE_FLAG_INSTALLED | PACKAGE_FLAG_MOUNTED;
    return slot.id == package_id && (slot.flags & both) == both;
}

void package_installed_mask(uint8_t out_set[32])
{
    listed_mask(out_set, PACKAGE_FLAG_INSTALLED);
}

void package_mounted_mask(uint8_t out_set[32])
{
    listed_mask(out_set, PACKAGE_FLAG_INSTALLED | PACKAGE_FLAG_MOUNTED);
}

uint32_t package_mask_difference(const uint8_t a[32], const uint8_t b[32])
{
    uint32_t count = 0;
    for (uint32_t at = 0; at < 32; ++at) {
        count += static_cast<uint32_t>(__builtin_popcount(static_cast<unsigned>(a[at] ^ b[at])));
    }
    return count;
}

uint64_t package_handler_bit(const char* name)
{
    if (name == nullptr || g_manager.handler_count >= PACKAGE_MAX_HANDLERS) {
        return 0;
    }
    for (uint32_t index = 0; index < g_manager.handler_count; ++index) {
        const char* const handler_name = g_manager.handlers[index].name;
        if (handler_name != nullptr && string_equal_nocase(handler_name, name)) {
            return uint64_t{1} << index;
        }
    }
    return 0;
}

dlc_package* package_find_listed(uint8_t package_id)
{
    if (package_id == 0) {
        return nullptr;
    }
    const slots_guard guard(g_slots_lock);
    for (uint32_t at = 0; at < g_manager.listed_count; ++at) {
        if (g_manager.listed[at]->id == package_id) {
            return g_manager.listed[at];
        }
    }
    return nullptr;
}

bool package_base_name(uint8_t package_id, char* out, size_t size)
{
    if (out == nullptr || size == 0) {
        return false;
    }
    out[0] = '\0';
    const slots_guard guard(g_slots_lock);
    const dlc_package& slot = g_manager.slots[package_id < PACKAGE_SLOTS ? package_id : 0];
    if ((slot.flags & PACKAGE_FLAG_MOUNTED) == 0 || slot.prefix[0] == '\0') {
        return false;
    }
    char prefix[sizeof(slot.prefix)];
    copy_bounded(prefix, slot.prefix, sizeof(prefix) - 1);
    return path_get_basename(out, size, prefix);
}

bool package_prefixed_name(char out[PACKAGE_FILE_NAME_SIZE], const dlc_package* package, const char* name)
{
    return format_package_name(out, package, name, false);
}

bool dlc_package_file_name(char out[PACKAGE_FILE_NAME_SIZE], const dlc_package* package, const char* name)
{
    return format_package_name(out, package, name, true);
}

int32_t package_order_by_number(const dlc_package* a, const dlc_package* b)
{
    return static_cast<int32_t>(a->order) - static_cast<int32_t>(b->order);
}

void packages_sort(dlc_package** items, int32_t first, int32_t last, package_order_fn order)
{
    while (first < last) {
        dlc_package* const pivot = items[first];
        int32_t split = first;
        for (int32_t at = first + 1; at <= last; ++at) {
            if (order(items[at], pivot) <= 0) {
                ++split;
                dlc_package* const moved = items[split];
                items[split] = items[at];
                items[at] = moved;
            }
        }
        items[first] = items[split];
        items[split] = pivot;
        packages_sort(items, first, split - 1, order);
        first = split + 1;
    }
}
