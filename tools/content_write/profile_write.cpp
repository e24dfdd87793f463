#include "content_write/profile_write.h"

#include <algorithm>
#include <cstring>

#include "game/gamewide/player_profile.h"
#include "lib/jolib/util/memory/bytes.h"

std::vector<uint8_t> profile_write_image(const profile_desc& desc)
{
    std::vector<uint8_t> image(PROFILE_SIZE, 0);
    // Stats pages: entries packed from page 0, the next page when one does
    // not fit.
    uint32_t used[PROFILE_STATS_PAGES] = {};
    uint32_t page = 0;
    for (const std::vector<uint8_t>& entry : desc.stats_entries) {
        const uint32_t length = static_cast<uint32_t>(std::min<size_t>(entry.size(), PROFILE_STATS_ENTRY_MAX));
        while (page < PROFILE_STATS_PAGES && used[page] + 1 + length >= PROFILE_STATS_PAGE_SIZE) {
            ++page;
        }
        if (page == PROFILE_STATS_PAGES) {
            break;
        }
        uint8_t* const at = image.data() + page * PROFILE_STATS_PAGE_SIZE + used[page];
        at[0] = static_cast<uint8_t>(length);
        if (length != 0) {
            std::memcpy(at + 1, entry.data(), length);
        }
        used[page] += 1 + length;
    }
    for (uint32_t p = 0; p < PROFILE_STATS_PAGES; ++p) {
        const uint32_t value = desc.page_used_override[p] != ~0u ? desc.page_used_override[p] : used[p];
        put_le32(image.data() + PROFILE_PAGE_USED + 4 * p, value);
    }

    uint8_t* const block = image.data() + PROFILE_OPTIONS_AREA;
    if (desc.block_version != 0) {
        put_le32(block + BLOCK_VERSION, desc.block_version);
        put_le64(block + BLOCK_MARK, PROFILE_BLOCK_MARK);
        if (desc.block_version == 15 || desc.block_version == 16) {
            std::memcpy(block + 4, desc.old_block_tail.data(),
                        std::min<size_t>(desc.old_block_tail.size(), OLD_BLOCK_KEPT - 4));
            put_le32(block + OLD_BLOCK_JOIN_TYPE, static_cast<uint32_t>(desc.join_type));
            put_le32(block + OLD_BLOCK_FRIENDLY_FIRE, static_cast<uint32_t>(desc.friendly_fire));
            std::memcpy(block + OLD_BLOCK_HORDE, desc.horde, sizeof desc.horde);
        } else {
            put_le32(block + BLOCK_JOIN_TYPE, static_cast<uint32_t>(desc.join_type));
            put_le32(block + BLOCK_FRIENDLY_FIRE, static_cast<uint32_t>(desc.friendly_fire));
            std::memcpy(block + BLOCK_HORDE, desc.horde, sizeof desc.horde);
            std::memcpy(block + BLOCK_OPTIONS, desc.options, sizeof desc.options);
            if (get_le32(desc.options) == 0) {
                put_le32(block + BLOCK_OPTIONS, 5);
            }
        }
        put_le32(image.data() + PROFILE_BLOCK_SIZE, PROFILE_BLOCK_USED);
    }
    put_le64(image.data() + PROFILE_SAVE_TIME, static_cast<uint64_t>(desc.save_time));
    image[PROFILE_VALID] = desc.valid ? 1 : 0;
    image[PROFILE_SAVE_REQUESTED] = desc.save_requested ? 1 : 0;
    image[PROFILE_OPTIONS_DIRTY] = desc.options_dirty ? 1 : 0;
    put_le32(image.data() + PROFILE_BINDINGS_VERSION, desc.bindings_version);
    put_le32(image.data() + PROFILE_KEY_COUNT, desc.key_count);
    put_le32(image.data() + PROFILE_SECOND_COUNT, desc.second_count);
    for (uint32_t i = 0; i < 161; ++i) {
        uint8_t* const entry = image.data() + PROFILE_KEY_BINDINGS + i * PROFILE_KEY_BINDING_SIZE;
        put_le32(entry, i);
        for (uint32_t v = 1; v < PROFILE_KEY_BINDING_SIZE / 4; ++v) {
            put_le32(entry + 4 * v, desc.binding_value);
        }
    }
    for (uint32_t i = 0; i < 34; ++i) {
        uint8_t* const entry = image.data() + PROFILE_SECOND_BINDINGS + i * PROFILE_SECOND_BINDING_SIZE;
        put_le32(entry, i);
        for (uint32_t v = 1; v < PROFILE_SECOND_BINDING_SIZE / 4; ++v) {
            put_le32(entry + 4 * v, desc.binding_value);
        }
    }
    image.resize(desc.file_size, 0);
    return image;
}
