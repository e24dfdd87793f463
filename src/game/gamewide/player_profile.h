// The player profile: what belongs to the signed-in user rather than to one
// save slot (the stats pages, the game options, the two co-op settings, the
// wave-survival record and the control bindings), kept in memory for the
// whole run as the 16,920-byte image that the file "kmzDEF_PROFILE" in the
// save folder holds. Every field lives at its offset in the image,
// little-endian, and is read and written through the accessors below; the
// file is the image byte for byte.
//
// Loading and saving run on short-lived threads ("load_profile",
// "save_profile") that touch only the operation's buffer and the file; the
// main loop polls once per pass (profile_update) and completes the
// operation on the main thread. One operation at a time; begin and end are
// guarded by the profile lock. Everything else is main thread only.
//
// A file that is not exactly 16,920 bytes, or whose options block has a
// version other than 15, 16 or 17, is damaged: it is reported once, the
// profile falls back as for a missing file, and the first save moves the
// old file aside to "kmzDEF_PROFILE.damaged" before writing.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- the image ----

constexpr uint32_t PROFILE_SIZE = 16920;
constexpr uint32_t PROFILE_STATS_PAGES = 2;
constexpr uint32_t PROFILE_STATS_PAGE_SIZE = 4096;
constexpr uint32_t PROFILE_STATS_ENTRY_MAX = 255;
constexpr uint32_t PROFILE_OPTIONS_AREA = 8192;  // the options block, then zeros
constexpr uint32_t PROFILE_OPTIONS_AREA_SIZE = 4096;
constexpr uint32_t PROFILE_PAGE_USED = 12288;  // u32 per page
constexpr uint32_t PROFILE_BLOCK_SIZE = 12296;
constexpr uint32_t PROFILE_RESERVED_A = 12300;
constexpr uint32_t PROFILE_BLOCK_REFERENCE = 12304;  // always 0 here: no address leaves the process
constexpr uint32_t PROFILE_SAVE_TIME = 12312;
constexpr uint32_t PROFILE_VALID = 12320;
constexpr uint32_t PROFILE_SAVE_REQUESTED = 12321;
constexpr uint32_t PROFILE_OPTIONS_DIRTY = 12322;
constexpr uint32_t PROFILE_RESERVED_B = 12323;
constexpr uint32_t PROFILE_BINDINGS_VERSION = 12324;
constexpr uint32_t PROFILE_KEY_COUNT = 12328;
constexpr uint32_t PROFILE_SECOND_COUNT = 12332;
constexpr uint32_t PROFILE_KEY_BINDINGS = 12336;     // 161 x 20 bytes
constexpr uint32_t PROFILE_SECOND_BINDINGS = 15556;  // 34 x 40 bytes
constexpr uint32_t PROFILE_RESERVED_END = 16916;
constexpr uint32_t PROFILE_KEY_BINDING_SIZE = 20;
constexpr uint32_t PROFILE_SECOND_BINDING_SIZE = 40;
constexpr uint32_t PROFILE_BINDINGS_CURRENT = 5;

// The options block, at PROFILE_OPTIONS_AREA; offsets within it.
constexpr uint32_t PROFILE_BLOCK_USED = 328;
constexpr uint32_t PROFILE_BLOCK_VERSION_CURRENT = 17;
constexpr uint64_t PROFILE_BLOCK_MARK = 321;
constexpr uint32_t BLOCK_VERSION = 0;
constexpr uint32_t BLOCK_RESERVED = 4;
constexpr uint32_t BLOCK_MARK = 8;
constexpr uint32_t BLOCK_JOIN_TYPE = 16;
constexpr uint32_t BLOCK_FRIENDLY_FIRE = 20;
constexpr uint32_t BLOCK_HORDE = 24;     // 168 bytes
constexpr uint32_t BLOCK_OPTIONS = 192;  // the 132-byte game-options record
constexpr uint32_t BLOCK_RESERVED_END = 324;
// Byte 4 of the game-options record (block byte 196): option bits.
constexpr uint32_t BLOCK_OPTION_BITS = BLOCK_OPTIONS + 4;
constexpr uint8_t PROFILE_OPTION_PAD_INVERT_Y = 0x01;
constexpr uint8_t PROFILE_OPTION_RESET_MARK = 0x08;

// Blocks of versions 15 and 16: their first 868 bytes are kept in the
// conversion; the join type, friendly fire and horde record were here.
constexpr uint32_t OLD_BLOCK_KEPT = 868;
constexpr uint32_t OLD_BLOCK_JOIN_TYPE = 128;
constexpr uint32_t OLD_BLOCK_FRIENDLY_FIRE = 132;
constexpr uint32_t OLD_BLOCK_HORDE = 136;

inline constexpr const char* PROFILE_FILE_NAME = "kmzDEF_PROFILE";
inline constexpr const char* PROFILE_DAMAGED_FILE_NAME = "kmzDEF_PROFILE.damaged";

struct player_profile {
    uint8_t image[PROFILE_SIZE];
};

// The live profile.
player_profile* profile_get();

// Field accessors (the flag bytes read as booleans).
bool profile_is_valid(const player_profile* profile);
bool profile_save_requested(const player_profile* profile);
bool profile_options_dirty(const player_profile* profile);
void profile_set_valid(player_profile* profile, bool value);
void profile_set_save_requested(player_profile* profile, bool value);
void profile_set_options_dirty(player_profile* profile, bool value);
uint32_t profile_block_size(const player_profile* profile);
uint32_t profile_block_version(const player_profile* profile);
int64_t profile_save_time(const player_profile* profile);
void profile_set_save_time(player_profile* profile, int64_t seconds);
uint8_t* profile_options_block(player_profile* profile);
const uint8_t* profile_options_block(const player_profile* profile);
uint8_t profile_options_bits(const player_profile* profile);
void profile_set_options_bits(player_profile* profile, uint8_t bits);
// A join type or friendly-fire value of the block, 1 when outside 0-2.
int32_t profile_block_join_type(const player_profile* profile);
int32_t profile_block_friendly_fire(const player_profile* profile);

// ---- record operations ----

// All zero; bindings version 5 with the controls' default lists; the block
// header as profile_attach_options_block writes it; block size 0 ("no block"
// until saved); not valid.
void profile_set_defaults(player_profile* profile);
// Version 17, the mark 321, the default game options, join type 1, friendly
// fire 1; the horde record is left as it was.
void profile_attach_options_block(player_profile* profile);
void profile_copy(player_profile* destination, const player_profile* source);

// ---- stats pages ----
// Entries of a length byte (0-255) and that many bytes, packed from page 0.

// A walk over the entries of both pages. A page whose bytes-used count is
// beyond the page, or whose last entry runs past that count, ends the walk
// with `damaged` set: its entries are never read.
struct profile_stats_cursor {
    uint32_t page;
    uint32_t offset;
    bool damaged;
};
// The next entry; false at the end.
bool profile_stats_next(const player_profile* profile, profile_stats_cursor* cursor, const uint8_t** entry,
                        uint32_t* length);
// Filling the pages: begin empties both; an entry that does not fit the
// rest of page 0 (length + 1 + used reaching 4,096) starts page 1, and one
// that fits neither is dropped with every later one.
struct profile_stats_writer {
    player_profile* profile;
    uint32_t page;
    bool closed;
};
void profile_stats_begin(profile_stats_writer* writer, player_profile* profile);
bool profile_stats_append(profile_stats_writer* writer, const void* bytes, uint32_t length);

// ---- operations ----

// Gameplay start-up: the live profile becomes the defaults for the signed-in
// user (not yet valid), the default game options are applied, and a load
// starts.
void profile_reload_for_user();
// Starts a load of the file; false when no user is signed in, an operation
// runs (the load is deferred to the next idle pass) or nothing could start.
bool profile_load_start();
// Once per main-loop pass: completes an operation whose thread has ended;
// when idle, starts a deferred load or a load for a new user, or a save that
// is due while the title screen or the in-game menu is on top (or the
// wave-survival mode runs).
void profile_update();
// Sets save requested and options dirty and starts a save; false when no
// user is signed in, an operation runs or the profile is not valid.
bool profile_request_save();
// After a save game: starts a save when one is requested.
void profile_save_if_requested();
// At level start: hands the stored bindings to the controls when the
// profile is valid and holds version 5 with exactly 161 and 34 entries.
void profile_apply_bindings();
// The remap screen's store: the controls' current bindings into the live
// profile (version 5, both counts, the entries).
void profile_store_current_bindings();
// At exit: waits for a running operation's thread and ends it as failed.
// Nothing when none ever started.
void profile_shutdown();

// What the last completed load found.
struct profile_load_report {
    bool file_read;          // the file held a whole profile
    bool file_damaged;       // the file was there but damaged (size or block version)
    bool converted;          // its options block was of version 15 or 16
    uint32_t block_version;  // the options block's version as read (0: no block)
};
profile_load_report profile_last_load();

// Whether an operation runs, and its thread (tests wait on it).
bool profile_busy();
uint64_t profile_io_thread();

// The completion of a load over bytes in memory, as if the file had held
// them (a size other than 16,920 counts as a damaged file): the fuzz
// target's way in. Not while an operation runs.
void profile_load_from_memory(const void* bytes, size_t size);
