#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "lib/animlib/anim_rig_format.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "rigc/rigc.h"

namespace {

struct source_word {
    std::string text;
    int line;
};

// The words of the source, comments dropped.
std::vector<source_word> words_of(const std::string& text)
{
    std::vector<source_word> words;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream in(line.substr(0, line.find('#')));
        for (std::string w; in >> w;) {
            words.push_back({w, number});
        }
    }
    return words;
}

// A rig name becomes a file name in the output folder: plain characters only.
bool plain_file_name(const std::string& name)
{
    if (name.empty() || name[0] == '.') {
        return false;
    }
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        if (!plain) {
            return false;
        }
    }
    return true;
}

class source_reader {
public:
    explicit source_reader(const std::string& text) : m_words(words_of(text)) {}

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
    std::vector<source_word> m_words;
    size_t m_at = 0;
    std::string m_error;

    bool fail(const std::string& what)
    {
        if (m_at < m_words.size()) {
            m_error = "line " + std::to_string(m_words[m_at].line) + ": " + what + " at \"" + m_words[m_at].text + "\"";
        } else {
            m_error = what + " at the end of the source";
        }
        return false;
    }

    bool at(const char* keyword) const { return m_at < m_words.size() && m_words[m_at].text == keyword; }

    bool word(std::string* out)
    {
        if (m_at >= m_words.size()) {
            return fail("a word is missing");
        }
        *out = m_words[m_at++].text;
        return true;
    }

    bool number(float* out)
    {
        float v = 0.0f;
        if (m_at < m_words.size()) {
            const std::string& s = m_words[m_at].text;
            const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
            if (r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v)) {
                *out = v;
                ++m_at;
                return true;
            }
        }
        return fail("a finite number expected");
    }

    bool vector(vector3* out) { return number(&out->x) && number(&out->y) && number(&out->z); }

    bool integer(int64_t* out, int64_t low, int64_t high)
    {
        int64_t v = 0;
        if (m_at < m_words.size()) {
            const std::string& s = m_words[m_at].text;
            const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
            if (r.ec == std::errc() && r.ptr == s.data() + s.size() && v >= low && v <= high) {
                *out = v;
                ++m_at;
                return true;
            }
        }
        return fail("a whole number from " + std::to_string(low) + " to " + std::to_string(high) + " expected");
    }

    bool int32(int32_t* out)
    {
        int64_t v = 0;
        if (!integer(&v, INT32_MIN, INT32_MAX)) {
            return false;
        }
        *out = static_cast<int32_t>(v);
        return true;
    }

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
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    return rigc_parse(text.str(), out, error);
}
