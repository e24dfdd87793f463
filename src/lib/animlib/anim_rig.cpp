#include "lib/animlib/anim_rig.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "lib/animlib/anim_matrix_rows.h"
#include "lib/animlib/anim_rig_format.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/strings/string_util.h"

namespace {

anim_rig g_rigs[ANIM_RIG_MAX];

int32_t load_i32(const uint8_t* at)
{
    return static_cast<int32_t>(get_le32(at));
}

vector3 load_vector(const uint8_t* at)
{
    return {get_le_f32(at), get_le_f32(at + 4), get_le_f32(at + 8)};
}

bool finite_floats(const uint8_t* at, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(get_le_f32(at + 4 * i))) {
            return false;
        }
    }
    return true;
}

// Where an array of `length` bytes lies, from its header offset: it must lie
// inside the slot [slot_start, slot_end) that the layout leaves for it. An
// empty array has no place (null); a non-empty one needs an offset.
bool place_array(const uint8_t* block, uint32_t offset, uint64_t origin, uint64_t length, uint64_t slot_start,
                 uint64_t slot_end, const uint8_t** out)
{
    *out = nullptr;
    if (length == 0) {
        return true;
    }
    if (offset == RIG_OFFSET_NONE) {
        return false;
    }
    const uint64_t start = origin + offset;
    if (start < slot_start || start + length > slot_end) {
        return false;
    }
    *out = block + start;
    return true;
}

// A name slot points into the string area and its text ends inside the block.
bool name_fits(const uint8_t* slot, const uint8_t* strings, const uint8_t* end)
{
    const uint32_t offset = get_le32(slot);
    if (offset == RIG_OFFSET_NONE) {
        return true;
    }
    if (offset >= static_cast<uint64_t>(end - strings)) {
        return false;
    }
    return std::memchr(strings + offset, 0, static_cast<size_t>(end - strings - offset)) != nullptr;
}

const char* name_at(const anim_rig* rig, const uint8_t* slot)
{
    const uint32_t offset = get_le32(slot);
    return offset == RIG_OFFSET_NONE ? nullptr : reinterpret_cast<const char*>(rig->strings + offset);
}

// Checks the block and fills `rig` from it; false leaves `rig` partly filled.
bool read_block(const uint8_t* block, uint64_t size, anim_rig* rig)
{
    if (block == nullptr || size < RIG_HEADER_SIZE) {
        return false;
    }
    const int32_t bones = load_i32(block + RIG_AT_BONE_COUNT);
    const int32_t tags = load_i32(block + RIG_AT_TAG_COUNT);
    if (bones < 0 || bones > RIG_MAX_BONES || tags < 0) {
        return false;
    }
    const uint64_t base = rig_array_base(static_cast<uint64_t>(bones));
    const uint64_t tags_start = base + uint64_t{RIG_BONE_SIZE} * static_cast<uint64_t>(bones);
    // The tag count is checked against the block before anything is
    // multiplied by it, so the string area's place cannot wrap.
    if (tags_start > size || static_cast<uint64_t>(tags) > (size - tags_start) / RIG_TAG_SIZE) {
        return false;
    }
    const uint64_t strings = tags_start + uint64_t{RIG_TAG_SIZE} * static_cast<uint64_t>(tags);
    if (!place_array(block, get_le32(block + RIG_AT_PER_BONE_OFFSET), RIG_HEADER_SIZE, 4 * uint64_t(bones),
                     RIG_HEADER_SIZE, base, &rig->per_bone) ||
        !place_array(block, get_le32(block + RIG_AT_BONE_OFFSET), base, uint64_t{RIG_BONE_SIZE} * uint64_t(bones), base,
                     tags_start, &rig->bones) ||
        !place_array(block, get_le32(block + RIG_AT_TAG_OFFSET), tags_start, uint64_t{RIG_TAG_SIZE} * uint64_t(tags),
                     tags_start, strings, &rig->tags)) {
        return false;
    }
    rig->strings = block + strings;
    const uint8_t* const end = block + size;
    for (int32_t b = 0; b < bones; ++b) {
        const uint8_t* const r = rig->bones + uint64_t{RIG_BONE_SIZE} * b;
        const int32_t parent = load_i32(r + RIG_BONE_AT_PARENT);
        if (!name_fits(r + RIG_BONE_AT_NAME, rig->strings, end) || parent < -1 || parent >= b ||
            !finite_floats(r + RIG_BONE_AT_BIND, 6)) {
            return false;
        }
    }
    for (int32_t t = 0; t < tags; ++t) {
        const uint8_t* const r = rig->tags + uint64_t{RIG_TAG_SIZE} * t;
        const int32_t parent = load_i32(r + RIG_TAG_AT_PARENT);
        if (!name_fits(r + RIG_TAG_AT_NAME, rig->strings, end) || parent < 0 || parent >= bones ||
            !finite_floats(r + RIG_TAG_AT_ROWS, 12)) {
            return false;
        }
    }
    rig->flags = get_le32(block + RIG_AT_FLAGS);
    rig->bone_count = bones;
    rig->value_a = load_i32(block + RIG_AT_VALUE_A);
    rig->value_b = load_i32(block + RIG_AT_VALUE_B);
    rig->tag_count = tags;
    rig->value_c = load_i32(block + RIG_AT_VALUE_C);
    return true;
}

const uint8_t* bone_record(const anim_rig* rig, int32_t bone)
{
    if (rig == nullptr || bone < 0 || bone >= rig->bone_count) {
        return nullptr;
    }
    return rig->bones + uint64_t{RIG_BONE_SIZE} * static_cast<uint32_t>(bone);
}

const uint8_t* tag_record(const anim_rig* rig, int32_t tag)
{
    if (rig == nullptr || tag < 0 || tag >= rig->tag_count) {
        return nullptr;
    }
    return rig->tags + uint64_t{RIG_TAG_SIZE} * static_cast<uint32_t>(tag);
}

// The first bone whose name passes the test, -1.
template <class test>
int32_t first_bone(const anim_rig* rig, const char* text, test matches)
{
    if (rig == nullptr || text == nullptr) {
        return -1;
    }
    for (int32_t b = 0; b < rig->bone_count; ++b) {
        const char* const bone = anim_rig_bone_name(rig, b);
        if (bone != nullptr && matches(bone, text)) {
            return b;
        }
    }
    return -1;
}

}  // namespace

void anim_rig_registry_clear()
{
    std::memset(g_rigs, 0, sizeof g_rigs);
}

void anim_rig_registry_release()
{
    for (anim_rig& rig : g_rigs) {
        if ((rig.flags & ANIM_RIG_IN_USE) != 0) {
            anim_rig_clear(&rig);
        }
    }
}

int32_t anim_rig_registry_find(const char* name, int32_t variant)
{
    if (name == nullptr) {
        return -1;
    }
    for (int32_t i = 0; i < ANIM_RIG_MAX; ++i) {
        const anim_rig& rig = g_rigs[i];
        if ((rig.flags & ANIM_RIG_IN_USE) != 0 && rig.variant == variant && string_equal_nocase(rig.name, name)) {
            return i;
        }
    }
    return -1;
}

anim_rig* anim_rig_registry_add(const char* name, int32_t variant, const void* data, uint64_t size, bool mark)
{
    if (name == nullptr || std::strlen(name) >= sizeof(anim_rig::name)) {
        return nullptr;
    }
    anim_rig* slot = nullptr;
    for (anim_rig& rig : g_rigs) {
        if ((rig.flags & ANIM_RIG_IN_USE) == 0) {
            slot = &rig;
            break;
        }
    }
    if (slot == nullptr) {
        return nullptr;
    }
    anim_rig rig{};
    if (!read_block(static_cast<const uint8_t*>(data), size, &rig)) {
        return nullptr;
    }
    // The block's own flags never decide whether the record is in use or
    // marked.
    rig.flags = (rig.flags & ~(ANIM_RIG_IN_USE | ANIM_RIG_MARKED)) | ANIM_RIG_IN_USE | (mark ? ANIM_RIG_MARKED : 0u);
    std::memcpy(rig.name, name, std::strlen(name) + 1);
    rig.value = size;
    rig.size = size;
    rig.variant = variant;
    rig.data = static_cast<const uint8_t*>(data);
    *slot = rig;
    return slot;
}

anim_rig* anim_rig_registry_at(int32_t index)
{
    return index >= 0 && index < ANIM_RIG_MAX ? &g_rigs[index] : nullptr;
}

anim_rig* anim_rig_find(const char* name, int32_t variant)
{
    return anim_rig_registry_at(anim_rig_registry_find(name, variant));
}

int32_t anim_rig_find_index(const char* name, int32_t variant)
{
    return anim_rig_registry_find(name, variant);
}

anim_rig* anim_rig_register(const char* name, int32_t variant, const void* data, uint64_t size, bool mark)
{
    return anim_rig_registry_add(name, variant, data, size, mark);
}

void anim_rig_clear(anim_rig* rig)
{
    if (rig != nullptr) {
        *rig = anim_rig{};
    }
}

const char* anim_rig_bone_name(const anim_rig* rig, int32_t bone)
{
    const uint8_t* const r = bone_record(rig, bone);
    return r ? name_at(rig, r + RIG_BONE_AT_NAME) : nullptr;
}

const char* anim_rig_tag_name(const anim_rig* rig, int32_t tag)
{
    const uint8_t* const r = tag_record(rig, tag);
    return r ? name_at(rig, r + RIG_TAG_AT_NAME) : nullptr;
}

int32_t anim_rig_bone_parent(const anim_rig* rig, int32_t bone)
{
    const uint8_t* const r = bone_record(rig, bone);
    return r ? load_i32(r + RIG_BONE_AT_PARENT) : -1;
}

vector3 anim_rig_bone_bind(const anim_rig* rig, int32_t bone)
{
    const uint8_t* const r = bone_record(rig, bone);
    return r ? load_vector(r + RIG_BONE_AT_BIND) : vector3_zero;
}

vector3 anim_rig_bone_inverse_bind(const anim_rig* rig, int32_t bone)
{
    const uint8_t* const r = bone_record(rig, bone);
    return r ? load_vector(r + RIG_BONE_AT_INVERSE_BIND) : vector3_zero;
}

bool anim_rig_tag_local(const anim_rig* rig, int32_t tag, matrix43* out)
{
    const uint8_t* const r = tag_record(rig, tag);
    if (r == nullptr) {
        return false;
    }
    out->orient.rvec = load_vector(r + RIG_TAG_AT_ROWS);
    out->orient.uvec = load_vector(r + RIG_TAG_AT_ROWS + 12);
    out->orient.fvec = load_vector(r + RIG_TAG_AT_ROWS + 24);
    out->pos = load_vector(r + RIG_TAG_AT_TRANSLATION);
    return true;
}

bool anim_rig_tag_matrix(const anim_rig* rig, int32_t tag, matrix44* out, int32_t* out_parent)
{
    const uint8_t* const r = tag_record(rig, tag);
    if (r == nullptr) {
        return false;
    }
    // Rows and translation are twelve little-endian floats in a row, like a
    // matrix43 in memory: loaded straight from the block.
    static_assert(RIG_TAG_AT_PARENT - RIG_TAG_AT_ROWS == sizeof(matrix43));
    static_assert(std::endian::native == std::endian::little);
    anim_rows_from_packed(r + RIG_TAG_AT_ROWS, out);
    *out_parent = load_i32(r + RIG_TAG_AT_PARENT);
    return true;
}

int32_t anim_rig_tag_parent(const anim_rig* rig, int32_t tag)
{
    const uint8_t* const r = tag_record(rig, tag);
    return r ? load_i32(r + RIG_TAG_AT_PARENT) : -1;
}

int32_t anim_rig_tag_group(const anim_rig* rig, int32_t tag)
{
    const uint8_t* const r = tag_record(rig, tag);
    return r ? load_i32(r + RIG_TAG_AT_GROUP) : -1;
}

int32_t anim_rig_bone_by_name(const anim_rig* rig, const char* name)
{
    return first_bone(rig, name, string_equal_nocase);
}

int32_t anim_rig_bone_containing(const anim_rig* rig, const char* text)
{
    return first_bone(rig, text, [](const char* bone, const char* part) { return stristr(bone, part) != nullptr; });
}

int32_t anim_rig_tag_by_name(const anim_rig* rig, const char* name)
{
    if (rig == nullptr || name == nullptr) {
        return -1;
    }
    for (int32_t t = 0; t < rig->tag_count; ++t) {
        const char* const tag = anim_rig_tag_name(rig, t);
        if (tag != nullptr && string_equal_nocase(tag, name)) {
            return rig->bone_count + t;
        }
    }
    return -1;
}

int32_t anim_rig_tag_in_groups(const anim_rig* rig, const char* name, int32_t group_count, const int32_t* groups)
{
    if (rig == nullptr || name == nullptr || (group_count > 0 && groups == nullptr)) {
        return -1;
    }
    int32_t fallback = -1;
    int32_t preferred = -1;
    for (int32_t t = 0; t < rig->tag_count; ++t) {
        const char* const tag = anim_rig_tag_name(rig, t);
        if (tag == nullptr || !string_equal_nocase(tag, name)) {
            continue;
        }
        const int32_t group = anim_rig_tag_group(rig, t);
        if (group == -1) {
            fallback = rig->bone_count + t;
            continue;
        }
        for (int32_t g = 0; g < group_count; ++g) {
            if (groups[g] != group) {
                continue;
            }
            // Group 0 is the general one: among several groups asked for, a
            // more specific match wins over it.
            if (group_count < 2 || group != 0) {
                return rig->bone_count + t;
            }
            preferred = rig->bone_count + t;
            break;
        }
    }
    return preferred != -1 ? preferred : fallback;
}

void anim_rig_collect_subtree(const anim_rig* rig, int32_t bone, const int16_t* map, int32_t capacity,
                              int32_t* out_count, int32_t* out_list)
{
    *out_count = 0;
    if (rig == nullptr || map == nullptr || bone < 0 || bone >= rig->bone_count || capacity <= 0) {
        return;
    }
    int32_t count = 0;
    out_list[count++] = bone;
    for (int32_t at = 0; at < count && count < capacity; ++at) {
        const int32_t v = out_list[at];
        for (int32_t j = v + 1; j < rig->bone_count && count < capacity; ++j) {
            if (anim_rig_bone_parent(rig, j) == v && map[j] != -1) {
                out_list[count++] = j;
            }
        }
    }
    *out_count = count;
}

int32_t anim_rig_find_bone(const anim_rig* rig, const char* name)
{
    return anim_rig_bone_by_name(rig, name);
}

int32_t anim_rig_find_bone_containing(const anim_rig* rig, const char* text)
{
    return anim_rig_bone_containing(rig, text);
}

int32_t anim_rig_find_tag(const anim_rig* rig, const char* name)
{
    return anim_rig_tag_by_name(rig, name);
}
