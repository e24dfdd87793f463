#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "animc/animc.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "rigc/rigc.h"
#include "rigc/source_words.h"

namespace {

constexpr size_t k_clip_name_max = 63;
constexpr size_t k_track_max = 128;

class source_reader : public source_words {
public:
    source_reader(const std::string& text, std::string folder) : source_words(text), m_folder(std::move(folder)) {}

    bool run(std::vector<animc_clip>* out, std::string* error)
    {
        std::vector<animc_clip> clips;
        while (m_at < m_words.size()) {
            if (!statement(clips)) {
                *error = m_error;
                return false;
            }
        }
        if (!clips.empty() && !finish(clips.back())) {
            *error = m_error;
            return false;
        }
        *out = std::move(clips);
        return true;
    }

private:
    std::string m_folder;
    size_t m_clip_word = 0;

    // The writer's checks, named at the clip's word.
    bool finish(const animc_clip& clip)
    {
        std::vector<uint8_t> bytes;
        std::string why;
        if (!animc_write(clip, &bytes, &why)) {
            m_at = m_clip_word;
            return fail(why);
        }
        return true;
    }

    bool frame(int32_t* out, int32_t previous, const animc_clip& clip)
    {
        int64_t v = 0;
        if (!integer(&v, 0, clip.frames)) {
            return false;
        }
        if (v <= previous) {
            --m_at;
            return fail("a key frame after the one before expected");
        }
        *out = static_cast<int32_t>(v);
        return true;
    }

    bool statement(std::vector<animc_clip>& clips)
    {
        if (at("clip")) {
            if (!clips.empty() && !finish(clips.back())) {
                return false;
            }
            m_clip_word = m_at++;
            animc_clip clip;
            if (m_at < m_words.size() &&
                (m_words[m_at].text.size() > k_clip_name_max || !plain_file_name(m_words[m_at].text))) {
                return fail("a clip name of at most 63 letters, digits, '_', '-' and '.' expected");
            }
            if (!word(&clip.name)) {
                return false;
            }
            clips.push_back(std::move(clip));
            return true;
        }
        if (clips.empty()) {
            return fail("\"clip\" expected");
        }
        animc_clip& clip = clips.back();
        if (at("rig")) {
            ++m_at;
            return rig(clip);
        }
        if (at("frames")) {
            ++m_at;
            int64_t v = 0;
            if (!integer(&v, 1, 0xFFFF)) {
                return false;
            }
            clip.frames = static_cast<int32_t>(v);
            return true;
        }
        if (at("blend")) {
            ++m_at;
            int64_t in = 0;
            int64_t out = 0;
            if (!integer(&in, 0, 255) || !integer(&out, 0, 255)) {
                return false;
            }
            clip.blend_in = static_cast<int32_t>(in);
            clip.blend_out = static_cast<int32_t>(out);
            return true;
        }
        if (at("coding")) {
            ++m_at;
            return coding(clip);
        }
        if (at("nomap")) {
            ++m_at;
            clip.map = false;
            return true;
        }
        if (at("track")) {
            ++m_at;
            return track(clip);
        }
        if (at("curve")) {
            ++m_at;
            return curve(clip);
        }
        if (clip.tracks.empty()) {
            return fail("a clip statement expected");
        }
        animc_track& t = clip.tracks.back();
        if (at("rot")) {
            ++m_at;
            animc_rotation_key k{};
            if (!frame(&k.frame, t.rotations.empty() ? -1 : t.rotations.back().frame, clip)) {
                return false;
            }
            if (at("axis")) {
                ++m_at;
                vector3 axis{};
                float degrees = 0.0f;
                if (!vector(&axis) || !number(&degrees)) {
                    return false;
                }
                const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
                if (length <= 0.0f) {
                    --m_at;
                    return fail("an axis of some length expected");
                }
                const float half = degrees * 3.14159265f / 360.0f;
                const float s = std::sin(half) / length;
                k.q = {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
            } else if (!number(&k.q.x) || !number(&k.q.y) || !number(&k.q.z) || !number(&k.q.w)) {
                return false;
            }
            t.rotations.push_back(k);
            return true;
        }
        if (at("pos")) {
            ++m_at;
            animc_translation_key k{};
            if (!frame(&k.frame, t.translations.empty() ? -1 : t.translations.back().frame, clip) || !vector(&k.t)) {
                return false;
            }
            t.translations.push_back(k);
            return true;
        }
        if (at("weight")) {
            ++m_at;
            animc_value_key k{};
            if (!frame(&k.frame, t.weights.empty() ? -1 : t.weights.back().frame, clip) || !number(&k.value)) {
                return false;
            }
            t.weights.push_back(k);
            return true;
        }
        return fail("a clip or track statement expected");
    }

    bool rig(animc_clip& clip)
    {
        std::string path;
        if (!word(&path)) {
            return false;
        }
        std::vector<rigc_rig> rigs;
        std::string why;
        const std::filesystem::path file = std::filesystem::path(m_folder) / path;
        if (!rigc_parse_file(file.string(), &rigs, &why)) {
            --m_at;
            return fail("unknown rig source (" + why + ")");
        }
        for (const rigc_rig& r : rigs) {
            if (m_at < m_words.size() && r.name == m_words[m_at].text) {
                ++m_at;
                clip.rig_bones.clear();
                for (const rigc_bone& b : r.bones) {
                    clip.rig_bones.push_back(b.name);
                }
                return true;
            }
        }
        return fail("unknown rig");
    }

    bool coding(animc_clip& clip)
    {
        static const struct {
            const char* word;
            int animc_coding::*field;
            int value;
        } k_choices[] = {
            {"packed", &animc_coding::packed, 1},    {"unpacked", &animc_coding::packed, 0},
            {"absolute", &animc_coding::delta, 0},   {"delta", &animc_coding::delta, 1},
            {"narrow", &animc_coding::wide, 0},      {"wide", &animc_coding::wide, 1},
            {"counts8", &animc_coding::counts16, 0}, {"counts16", &animc_coding::counts16, 1},
        };
        bool any = false;
        for (bool more = true; more;) {
            more = false;
            for (const auto& c : k_choices) {
                if (at(c.word)) {
                    clip.coding.*c.field = c.value;
                    ++m_at;
                    more = any = true;
                }
            }
        }
        return any || fail("a coding choice expected");
    }

    bool track(animc_clip& clip)
    {
        if (clip.tracks.size() >= k_track_max) {
            return fail("more than 128 tracks");
        }
        size_t bone = 0;
        while (m_at < m_words.size() && bone < clip.rig_bones.size() &&
               !string_equal_nocase(clip.rig_bones[bone].c_str(), m_words[m_at].text.c_str())) {
            ++bone;
        }
        if (bone == clip.rig_bones.size()) {
            return fail("a bone of the clip's rig expected");
        }
        for (const animc_track& t : clip.tracks) {
            if (t.bone == clip.rig_bones[bone]) {
                return fail("a second track for the bone");
            }
        }
        if (bone == 0 && !clip.tracks.empty()) {
            return fail("the root bone's track must come first");
        }
        ++m_at;
        clip.tracks.push_back({clip.rig_bones[bone], {}, {}, {}});
        return true;
    }

    bool curve(animc_clip& clip)
    {
        animc_curve c;
        if (!int32(&c.id)) {
            return false;
        }
        float value = 0.0f;
        do {
            animc_value_key k{};
            if (!frame(&k.frame, c.keys.empty() ? -1 : c.keys.back().frame, clip) || !number(&value)) {
                return false;
            }
            k.value = value;
            c.keys.push_back(k);
        } while (m_at < m_words.size() && !m_words[m_at].text.empty() &&
                 (std::isdigit(static_cast<unsigned char>(m_words[m_at].text[0])) != 0));
        clip.curves.push_back(std::move(c));
        return true;
    }
};

}  // namespace

bool animc_parse(const std::string& text, const std::string& folder, std::vector<animc_clip>* out, std::string* error)
{
    return source_reader(text, folder).run(out, error);
}

bool animc_parse_file(const std::string& path, std::vector<animc_clip>* out, std::string* error)
{
    std::string text;
    return read_source_file(path, &text, error) &&
           animc_parse(text, std::filesystem::path(path).parent_path().string(), out, error);
}
