#include "game/level/package_manager.h"

#include <cstdio>
#include <cstring>

#include "lib/jolib/util/memory/allocator.h"

namespace {

struct manager_state {
    bool initialised = false;
    bool published = false;
    int32_t current = PACKAGE_STATE_IDLE;
    int32_t requested = PACKAGE_STATE_IDLE;
    package_manager_config config{};
    bool corrupt_found = false;
    bool too_new_found = false;
    dlc_package slots[PACKAGE_SLOTS]{};
    dlc_package* candidates[PACKAGE_SLOTS]{};
};

manager_state g_manager;

void clear_slots()
{
    std::memset(g_manager.slots, 0, sizeof(g_manager.slots));
}

// The scan: the game lists the packages it knows; none of them is found on
// disk yet, so nothing is installed and an empty set is published at once.
void scan_enter()
{
    clear_slots();
    g_manager.corrupt_found = false;
    g_manager.too_new_found = false;
    dlc_package_list candidates{g_manager.candidates, 0, g_manager.config.max_packages};
    if (candidates.capacity > PACKAGE_SLOTS) {
        candidates.capacity = PACKAGE_SLOTS;
    }
    if (g_manager.config.enumerate != nullptr) {
        g_manager.config.enumerate(&candidates);
    }
    g_manager.published = true;
    g_manager.requested = PACKAGE_STATE_IDLE;
}

// With no installed package there is nothing to mount or unmount.
void mount_update()
{
    g_manager.requested = PACKAGE_STATE_IDLE;
}

void unmount_update()
{
    g_manager.requested = PACKAGE_STATE_IDLE;
}

}  // namespace

void package_manager_init(v_allocator* pool, const package_manager_config* config)
{
    if (g_manager.initialised || config == nullptr || config->max_packages == 255) {
        return;
    }
    g_manager.published = false;
    g_manager.current = PACKAGE_STATE_IDLE;
    g_manager.requested = PACKAGE_STATE_IDLE;
    clear_slots();
    if (pool != nullptr) {
        pool->reset();
    }
    g_manager.config = *config;
    if (g_manager.config.handler_count > PACKAGE_MAX_HANDLERS) {
        g_manager.config.handler_count = PACKAGE_MAX_HANDLERS;
    }
    g_manager.corrupt_found = false;
    g_manager.too_new_found = false;
    g_manager.initialised = true;
}

void package_manager_shutdown()
{
    g_manager.initialised = false;
    g_manager.published = false;
    g_manager.current = PACKAGE_STATE_IDLE;
    g_manager.requested = PACKAGE_STATE_IDLE;
    g_manager.config.handler_count = 0;
    clear_slots();
}

void package_manager_update(float)
{
    if (!g_manager.initialised) {
        return;
    }
    const int32_t current = g_manager.current;
    const int32_t requested = g_manager.requested;
    if (current < 0 || current > 3 || requested < 0 || requested > 3) {
        return;
    }
    if (current != requested && requested == PACKAGE_STATE_SCAN) {
        scan_enter();
    }
    if (requested == PACKAGE_STATE_MOUNT) {
        mount_update();
    } else if (requested == PACKAGE_STATE_UNMOUNT) {
        unmount_update();
    }
    g_manager.current = requested;
}

void package_manager_request_state(int32_t state)
{
    if (g_manager.initialised) {
        g_manager.requested = state;
    }
}

bool package_manager_state_is(int32_t state)
{
    return g_manager.current == state;
}

bool package_manager_is_initialised()
{
    return g_manager.initialised;
}

bool package_manager_is_published()
{
    return g_manager.published;
}

bool package_corrupt_found()
{
    return g_manager.corrupt_found;
}

bool package_too_new_found()
{
    return g_manager.too_new_found;
}

bool dlc_package_is_loaded(uint8_t package_id)
{
    if (package_id == 0 || package_id == 255) {
        return true;
    }
    const dlc_package& slot = g_manager.slots[package_id];
    const uint8_t both = PACKAGE_FLAG_INSTALLED | PACKAGE_FLAG_MOUNTED;
    return slot.id == package_id && (slot.flags & both) == both;
}

void package_mounted_mask(uint8_t out_set[32])
{
    std::memset(out_set, 0, 32);
    if (!g_manager.published) {
        return;
    }
    const uint8_t both = PACKAGE_FLAG_INSTALLED | PACKAGE_FLAG_MOUNTED;
    for (uint32_t id = 1; id < PACKAGE_SLOTS; ++id) {
        const dlc_package& slot = g_manager.slots[id];
        if (slot.id == id && (slot.flags & both) == both) {
            out_set[id / 8] = static_cast<uint8_t>(out_set[id / 8] | (1u << (id % 8)));
        }
    }
}

bool dlc_package_file_name(char out[PACKAGE_FILE_NAME_SIZE], const dlc_package* package, const char* name)
{
    out[0] = '\0';
    if (name == nullptr) {
        return false;
    }
    int written = 0;
    if (package == nullptr || package->prefix[0] == '\0' || (package->flags & PACKAGE_FLAG_BASE) != 0) {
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
