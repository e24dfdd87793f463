// Content packages: numbered bundles of extra content that the package
// manager installs into the slot of their id, mounts and hands to the
// content handlers that read them. The game core gives it, at start-up, the
// handler table, the packages the game knows and a filter, and pumps its
// state machine once per frame.
//
// The state machine runs on the main thread. The slots and the list are
// used only under the slots lock, which is recursive: the handlers run with
// it held and may call back into the queries here. Lock order: slots lock,
// then published lock.
#pragma once

#include <cstddef>
#include <cstdint>

class v_allocator;

// Bits of dlc_package::flags.
constexpr uint8_t PACKAGE_FLAG_MOUNTED = 0x01;
constexpr uint8_t PACKAGE_FLAG_INSTALLED = 0x02;
constexpr uint8_t PACKAGE_FLAG_BASE = 0x04;      // file names carry no prefix
constexpr uint8_t PACKAGE_FLAG_PACKFILE = 0x08;  // has its own packfile
constexpr uint8_t PACKAGE_FLAG_ALWAYS = 0x10;    // installed whatever the filter says

// Manager states.
constexpr int32_t PACKAGE_STATE_SCAN = 0;
constexpr int32_t PACKAGE_STATE_MOUNT = 1;
constexpr int32_t PACKAGE_STATE_UNMOUNT = 2;
constexpr int32_t PACKAGE_STATE_IDLE = 3;

constexpr uint32_t PACKAGE_SLOTS = 255;
constexpr uint32_t PACKAGE_MAX_HANDLERS = 36;
constexpr uint32_t PACKAGE_BUILTINS = 5;
constexpr size_t PACKAGE_FILE_NAME_SIZE = 64;  // 63 characters and the terminator

/// One package: a candidate, or the record in the slot of its id.
struct dlc_package {
    char folder[128];
    char prefix[64];    // name prefix of its files; empty for the base game
    char packfile[64];  // packfile base name; empty when it has none
    uint8_t secondary_id;
    uint8_t id;             // 1-254; 0 and 255 are the base game
    uint8_t order;          // mount order, 1 to the configured maximum
    uint8_t flags;          // PACKAGE_FLAG_*
    uint64_t content_mask;  // bit i: content handler i reads this package
};

/// A list of package pointers with a fixed capacity.
struct dlc_package_list {
    dlc_package** items;
    uint32_t count;
    uint32_t capacity;
};

/// A content handler: the game's reader of one kind of package content.
/// `mount` and `unmount` get the mounted packages that carry the kind;
/// `begin` runs before a mount; `install_check` may refuse a package id.
/// Null callbacks are skipped.
struct package_handler {
    const char* name;
    void (*begin)();
    void (*mount)(dlc_package* const* packages, uint32_t count);
    void (*unmount)(dlc_package* const* packages, uint32_t count);
    bool (*install_check)(uint32_t unused, uint8_t package_id);
};

/// What the game core gives the manager at start-up.
struct package_manager_config {
    const package_handler* handlers;
    uint8_t handler_count;
    uint8_t max_packages;                             // 255 refuses the start-up
    uint8_t max_order;                                // highest supported order number
    void (*enumerate)(dlc_package_list* candidates);  // the packages the game knows
    uint8_t (*may_mount)(uint8_t package_id);         // non-zero: the id may be mounted
    dlc_package builtins[PACKAGE_BUILTINS];
};

// Starts the manager with `pool` (reset; kept for its work) and `config`.
// Nothing happens when it runs already or max_packages is 255.
void package_manager_init(v_allocator* pool, const package_manager_config* config);
// Stops it (safe when it never started).
void package_manager_shutdown();
// One step of the state machine: the requested state's enter (on a change)
// and update; then the requested state becomes the current one.
void package_manager_update(float time);
// Asks for a state; ignored before the manager runs.
void package_manager_request_state(int32_t state);
// Asks for a state whether or not the manager runs.
void package_manager_force_state(int32_t state);
bool package_manager_state_is(int32_t state);
bool package_manager_is_initialised();
// True once a scan has finished and published its package set.
bool package_manager_is_published();
bool package_corrupt_found();
bool package_too_new_found();

// Set: copies the built-in records into their slots and rebuilds the list
// of installed packages in id order; then the published flag takes `flag`.
void package_publish(bool flag);

// True for 0 and 255 (the base game); else whether the slot of that id
// holds that package, installed and mounted.
bool dlc_package_is_loaded(uint8_t package_id);
// 256-bit sets (bit = id) over the listed packages: installed / installed
// and mounted. All zero until a package set is published.
void package_installed_mask(uint8_t out_set[32]);
void package_mounted_mask(uint8_t out_set[32]);
// Number of ids (0-255) in exactly one of the two sets.
uint32_t package_mask_difference(const uint8_t a[32], const uint8_t b[32]);
// 1 << the index of the handler of that name (case ignored); 0 when there
// is none or when the table holds 36 or more handlers.
uint64_t package_handler_bit(const char* name);
// The listed package of that id; null for 0 or when not listed.
dlc_package* package_find_listed(uint8_t package_id);
// For a mounted package with a prefix: the prefix's file name without
// folders and extension into `out`; false otherwise (or when it does not fit).
bool package_base_name(uint8_t package_id, char* out, size_t size);
// "<prefix>_<name>", or the bare name when the package is null or has no
// prefix. False (and an empty buffer) when the result does not fit.
bool package_prefixed_name(char out[PACKAGE_FILE_NAME_SIZE], const dlc_package* package, const char* name);
// "<prefix>_<name>", or the bare name when the package is null, has no
// prefix or is a base package. False (and an empty buffer) when the result
// does not fit in PACKAGE_FILE_NAME_SIZE bytes: a name cut short would open
// another file.
bool dlc_package_file_name(char out[PACKAGE_FILE_NAME_SIZE], const dlc_package* package, const char* name);

// Orders a and b: negative, 0 or positive.
using package_order_fn = int32_t (*)(const dlc_package* a, const dlc_package* b);
// Sorts items[first..last] (inclusive) by `order`: partitions around the
// first element, recursing into the left part and looping over the right.
void packages_sort(dlc_package** items, int32_t first, int32_t last, package_order_fn order);
int32_t package_order_by_number(const dlc_package* a, const dlc_package* b);
