// Writer of player profile files ("kmzDEF_PROFILE"): the 16,920-byte image
// from a plain description, in the current layout or with an options block
// of versions 15 and 16 (whose co-op values, horde record and game options
// lay elsewhere), or cut short. Fixtures and fuzz seeds are made with it.
#pragma once

#include <cstdint>
#include <vector>

struct profile_desc {
    // 0 leaves the profile without an options block (size 0).
    uint32_t block_version = 17;
    int32_t join_type = 1;
    int32_t friendly_fire = 1;
    uint8_t horde[168] = {};
    // The game-options record; its version word is written as 5 unless set.
    uint8_t options[132] = {};
    // Versions 15 and 16: the bytes 4-867 of the old block (the game
    // options and what followed them) before the values above are placed.
    std::vector<uint8_t> old_block_tail;
    std::vector<std::vector<uint8_t>> stats_entries;
    // Stored instead of the pages' real counts when not ~0u.
    uint32_t page_used_override[2] = {~0u, ~0u};
    int64_t save_time = 0;
    bool valid = true;
    bool save_requested = true;
    bool options_dirty = false;
    uint32_t bindings_version = 5;
    uint32_t key_count = 161;
    uint32_t second_count = 34;
    // Value of every binding entry's fields after its index.
    uint32_t binding_value = 0;
    // The file's length: the image is cut or padded with zeros to it.
    uint32_t file_size = 16920;
};

std::vector<uint8_t> profile_write_image(const profile_desc& desc);
