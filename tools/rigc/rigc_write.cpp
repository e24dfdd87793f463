#include <cmath>
#include <utility>

#include "lib/animlib/anim_rig_format.h"
#include "lib/jolib/util/memory/bytes.h"
#include "rigc/rigc.h"

namespace {

bool finite(const vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool refuse(std::string* error, const std::string& what)
{
    *error = what;
    return false;
}

void put_vector(uint8_t* at, const vector3& v)
{
    put_le_f32(at, v.x);
    put_le_f32(at + 4, v.y);
    put_le_f32(at + 8, v.z);
}

// Appends a name to the string area and writes its slot (-1 without one).
void put_name(uint8_t* slot, const std::string& name, std::vector<uint8_t>* strings)
{
    if (name.empty()) {
        put_le32(slot, RIG_OFFSET_NONE);
        return;
    }
    put_le32(slot, static_cast<uint32_t>(strings->size()));
    strings->insert(strings->end(), name.begin(), name.end());
    strings->push_back(0);
}

bool check(const rigc_rig& rig, std::string* error)
{
    if (rig.name.size() >= RIG_NAME_SIZE) {
        return refuse(error, "rig name \"" + rig.name + "\" has 32 or more characters");
    }
    if (rig.bones.size() > static_cast<size_t>(RIG_MAX_BONES)) {
        return refuse(error, "rig \"" + rig.name + "\" has more than 128 bones");
    }
    for (size_t b = 0; b < rig.bones.size(); ++b) {
        const rigc_bone& bone = rig.bones[b];
        if (bone.parent < -1 || bone.parent >= static_cast<int32_t>(b)) {
            return refuse(error, "bone \"" + bone.name + "\" needs a parent among the bones before it");
        }
        if (!finite(bone.bind)) {
            return refuse(error, "bone \"" + bone.name + "\" has a non-finite translation");
        }
    }
    for (const rigc_tag& tag : rig.tags) {
        if (tag.parent < 0 || tag.parent >= static_cast<int32_t>(rig.bones.size())) {
            return refuse(error, "tag \"" + tag.name + "\" is on no bone of the rig");
        }
        if (!finite(tag.rows.rvec) || !finite(tag.rows.uvec) || !finite(tag.rows.fvec) || !finite(tag.translation)) {
            return refuse(error, "tag \"" + tag.name + "\" has a non-finite number");
        }
    }
    return true;
}

}  // namespace

bool rigc_write(const rigc_rig& rig, std::vector<uint8_t>* out, std::string* error)
{
    if (!check(rig, error)) {
        return false;
    }
    const uint64_t bones = rig.bones.size();
    const uint64_t tags = rig.tags.size();
    const uint64_t base = rig_array_base(bones);
    const uint64_t tag_start = base + RIG_BONE_SIZE * bones;
    std::vector<uint8_t> block(rig_string_area(bones, tags), 0);
    uint8_t* const h = block.data();
    for (size_t i = 0; i < rig.name.size(); ++i) {
        h[i] = static_cast<uint8_t>(rig.name[i]);
    }
    put_le32(h + RIG_AT_FLAGS, rig.flags);
    put_le32(h + RIG_AT_BONE_COUNT, static_cast<uint32_t>(bones));
    put_le32(h + RIG_AT_VALUE_A, static_cast<uint32_t>(rig.header[0]));
    put_le32(h + RIG_AT_VALUE_B, static_cast<uint32_t>(rig.header[1]));
    put_le32(h + RIG_AT_TAG_COUNT, static_cast<uint32_t>(tags));
    put_le32(h + RIG_AT_VALUE_C, static_cast<uint32_t>(rig.header[2]));
    put_le32(h + RIG_AT_PER_BONE_OFFSET, bones > 0 ? 0 : RIG_OFFSET_NONE);
    put_le32(h + RIG_AT_BONE_OFFSET, bones > 0 ? 0 : RIG_OFFSET_NONE);
    put_le32(h + RIG_AT_TAG_OFFSET, tags > 0 ? 0 : RIG_OFFSET_NONE);

    std::vector<uint8_t> strings;
    std::vector<vector3> model(bones);
    for (uint64_t b = 0; b < bones; ++b) {
        const rigc_bone& bone = rig.bones[b];
        model[b] = bone.parent >= 0 ? model[static_cast<size_t>(bone.parent)] + bone.bind : bone.bind;
        put_le32(h + RIG_HEADER_SIZE + 4 * b, static_cast<uint32_t>(bone.word));
        uint8_t* const r = h + base + RIG_BONE_SIZE * b;
        put_name(r + RIG_BONE_AT_NAME, bone.name, &strings);
        put_vector(r + RIG_BONE_AT_BIND, bone.bind);
        put_vector(r + RIG_BONE_AT_INVERSE_BIND, -model[b]);
        put_le32(r + RIG_BONE_AT_PARENT, static_cast<uint32_t>(bone.parent));
        put_le32(r + RIG_BONE_AT_VALUE, static_cast<uint32_t>(bone.value));
    }
    for (uint64_t t = 0; t < tags; ++t) {
        const rigc_tag& tag = rig.tags[t];
        uint8_t* const r = h + tag_start + RIG_TAG_SIZE * t;
        put_name(r + RIG_TAG_AT_NAME, tag.name, &strings);
        put_vector(r + RIG_TAG_AT_ROWS, tag.rows.rvec);
        put_vector(r + RIG_TAG_AT_ROWS + 12, tag.rows.uvec);
        put_vector(r + RIG_TAG_AT_ROWS + 24, tag.rows.fvec);
        put_vector(r + RIG_TAG_AT_TRANSLATION, tag.translation);
        put_le32(r + RIG_TAG_AT_PARENT, static_cast<uint32_t>(tag.parent));
        put_le32(r + RIG_TAG_AT_GROUP, static_cast<uint32_t>(tag.group));
    }
    block.insert(block.end(), strings.begin(), strings.end());
    *out = std::move(block);
    return true;
}

std::string rigc_file_name(const rigc_rig& rig)
{
    return rig.name + ".rig_pc";
}
