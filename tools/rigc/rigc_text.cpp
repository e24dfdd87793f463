#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "lib/animlib/anim_rig_format.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "rigc/rigc.h"
#include "rigc/source_words.h"

namespace {

class source_reader : public source_words {
public:
    explicit source_reader(const std::string& text) : source_words(text) {}

    bool run(std::vector<rigc_rig>* out, std::string* error)
    {
        std::vector<rigc_rig> rigs;
        while (m_at < m_words.size()) {
            if (!statement(rigs)) {
                *error = m_error;
                return false;
            }
        }
        *out = std::move(rigs);
        return true;
    }

private:
    // "<keyword> <int32>" when the keyword stands next; true when it does not.
    bool optional_int32(const char* keyword, int32_t* out)
    {
        if (!at(keyword)) {
            return true;
        }
        ++m_at;
        return int32(out);
    }

    // The bone of that name in the rig so far, -1.
    static int32_t bone_named(const rigc_rig& rig, const std::string& name)
    {
        for (size_t b = 0; b < rig.bones.size(); ++b) {
            if (string_equal_nocase(rig.bones[b].name.c_str(), name.c_str())) {
                return static_cast<int32_t>(b);
            }
        }
        return -1;
    }

    bool parent_bone(const rigc_rig& rig, int32_t* out)
    {
        const int32_t parent = m_at < m_words.size() ? bone_named(rig, m_words[m_at].text) : -1;
        if (parent < 0) {
            return fail("a bone named earlier in the rig expected");
        }
        *out = parent;
        ++m_at;
        return true;
    }

    bool statement(std::vector<rigc_rig>& rigs)
    {
        if (at("rig")) {
            ++m_at;
            rigc_rig rig;
            if (m_at < m_words.size() && m_words[m_at].text.size() >= RIG_NAME_SIZE) {
                return fail("a rig name of at most 31 characters expected");
            }
            if (m_at < m_words.size() && !plain_file_name(m_words[m_at].text)) {
                return fail("a rig name of letters, digits, '_', '-' and '.' expected");
            }
            if (!word(&rig.name)) {
                return false;
            }
            rigs.push_back(std::move(rig));
            return true;
        }
        if (rigs.empty()) {
            return fail("\"rig\" expected");
        }
        rigc_rig& rig = rigs.back();
        if (at("header")) {
            ++m_at;
            return int32(&rig.header[0]) && int32(&rig.header[1]) && int32(&rig.header[2]);
        }
        if (at("flags")) {
            ++m_at;
            int64_t v = 0;
            if (!integer(&v, 0, UINT32_MAX)) {
                return false;
            }
            rig.flags = static_cast<uint32_t>(v);
            return true;
        }
        if (at("bone")) {
            ++m_at;
            return bone(rig);
        }
        if (at("tag")) {
            ++m_at;
            return tag(rig);
        }
        return fail("\"rig\", \"header\", \"flags\", \"bone\" or \"tag\" expected");
    }

    bool bone(rigc_rig& rig)
    {
        rigc_bone b;
        if (rig.bones.size() >= static_cast<size_t>(RIG_MAX_BONES)) {
            return fail("more than 128 bones");
        }
        if (m_at < m_words.size() && bone_named(rig, m_words[m_at].text) >= 0) {
            return fail("a bone of that name exists already");
        }
        if (!word(&b.name)) {
            return false;
        }
        if (at("-")) {
            ++m_at;
        } else if (!parent_bone(rig, &b.parent)) {
            return false;
        }
        if (!vector(&b.bind) || !optional_int32("word", &b.word) || !optional_int32("value", &b.value)) {
            return false;
        }
        rig.bones.push_back(std::move(b));
        return true;
    }

    bool tag(rigc_rig& rig)
    {
        rigc_tag t;
        if (!word(&t.name) || !parent_bone(rig, &t.parent) || !vector(&t.translation)) {
            return false;
        }
        if (at("rot")) {
            ++m_at;
            if (!vector(&t.rows.rvec) || !vector(&t.rows.uvec) || !vector(&t.rows.fvec)) {
                return false;
            }
        }
        if (!optional_int32("group", &t.group)) {
            return false;
        }
        rig.tags.push_back(std::move(t));
        return true;
    }
};

}  // namespace

bool rigc_parse(const std::string& text, std::vector<rigc_rig>* out, std::string* error)
{
    return source_reader(text).run(out, error);
}

bool rigc_parse_file(const std::string& path, std::vector<rigc_rig>* out, std::string* error)
{
    std::string text;
    return read_source_file(path, &text, error) && rigc_parse(text, out, error);
}
