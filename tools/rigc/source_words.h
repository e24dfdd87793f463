// The words of a readable content source ('#' to the end of the line is a
// comment) and a reader over them that names the line and the word where it
// stopped. The rig and clip compilers read their sources with it.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/jolib/util/math/math_types.h"

struct source_word {
    std::string text;
    int line;
};

// The whole text of a source file; false with a message when it cannot be
// read.
inline bool read_source_file(const std::string& path, std::string* text, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    *text = all.str();
    return true;
}

// The words of the source, comments dropped.
inline std::vector<source_word> words_of(const std::string& text)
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

// A name that becomes a file name in the output folder: plain characters only.
inline bool plain_file_name(const std::string& name)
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

class source_words {
public:
    explicit source_words(const std::string& text) : m_words(words_of(text)) {}

protected:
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
};
