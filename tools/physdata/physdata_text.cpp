#include "physdata/physdata_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "physdata/physdata_write.h"
#include "platform/physics/physics_shape_format.h"

namespace {

// Item counts of one list; the stored formats count many of them in 16 bits.
constexpr uint64_t k_max_items = 65535;

struct word {
    std::string text;
    int line;
};

class parser {
public:
    explicit parser(const std::string& text) { split(text); }

    bool run(std::vector<physdata_text_file>& files, std::string& error)
    {
        while (m_at < m_words.size()) {
            physdata_text_file file;
            if (!expect("file") || !name(file.name) || !body(file.bytes)) {
                error = m_error;
                return false;
            }
            files.push_back(std::move(file));
        }
        return true;
    }

private:
    std::vector<word> m_words;
    size_t m_at = 0;
    std::string m_error;

    void split(const std::string& text)
    {
        int line = 1;
        size_t i = 0;
        while (i < text.size()) {
            char const c = text[i];
            if (c == '\n') {
                ++line;
                ++i;
            } else if (c == '#') {
                while (i < text.size() && text[i] != '\n') {
                    ++i;
                }
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else {
                size_t const start = i;
                while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n' &&
                       text[i] != '#') {
                    ++i;
                }
                m_words.push_back({text.substr(start, i - start), line});
            }
        }
    }

    bool fail(const std::string& what)
    {
        if (m_error.empty()) {
            if (m_at < m_words.size()) {
                m_error =
                    "line " + std::to_string(m_words[m_at].line) + ": " + what + " at \"" + m_words[m_at].text + "\"";
            } else {
                m_error = what + " at the end of the description";
            }
        }
        return false;
    }

    bool peek(const char* w) const { return m_at < m_words.size() && m_words[m_at].text == w; }

    bool next(std::string& out)
    {
        if (m_at >= m_words.size()) {
            return fail("a word is missing");
        }
        out = m_words[m_at++].text;
        return true;
    }

    bool expect(const char* w)
    {
        if (!peek(w)) {
            return fail(std::string("\"") + w + "\" expected");
        }
        ++m_at;
        return true;
    }

    bool f32(float& out)
    {
        if (m_at >= m_words.size()) {
            return fail("a number is missing");
        }
        const std::string& s = m_words[m_at].text;
        char* end = nullptr;
        errno = 0;
        float const v = std::strtof(s.c_str(), &end);
        if (end != s.c_str() + s.size() || errno != 0 || !std::isfinite(v)) {
            return fail("a finite number expected");
        }
        out = v;
        ++m_at;
        return true;
    }

    bool u64(uint64_t& out, uint64_t max)
    {
        if (m_at >= m_words.size()) {
            return fail("a number is missing");
        }
        const std::string& s = m_words[m_at].text;
        char* end = nullptr;
        errno = 0;
        unsigned long long const v = std::strtoull(s.c_str(), &end, 0);
        if (s.empty() || s[0] == '-' || end != s.c_str() + s.size() || errno != 0 || v > max) {
            return fail("a whole number up to " + std::to_string(max) + " expected");
        }
        out = v;
        ++m_at;
        return true;
    }

    bool u32(uint32_t& out, uint32_t max = 0xFFFFFFFFu)
    {
        uint64_t v;
        if (!u64(v, max)) {
            return false;
        }
        out = static_cast<uint32_t>(v);
        return true;
    }

    bool u16(uint16_t& out)
    {
        uint32_t v;
        if (!u32(v, 0xFFFF)) {
            return false;
        }
        out = static_cast<uint16_t>(v);
        return true;
    }

    bool count(uint32_t& out) { return u32(out, static_cast<uint32_t>(k_max_items)); }

    bool vec(vector3& v) { return f32(v.x) && f32(v.y) && f32(v.z); }
    bool quat(quaternion& q) { return f32(q.x) && f32(q.y) && f32(q.z) && f32(q.w); }

    bool name(std::string& out)
    {
        if (!next(out)) {
            return false;
        }
        // The name becomes a path under the output folder: it may not leave it.
        bool ok = !out.empty() && out[0] != '/' && out.find('\\') == std::string::npos;
        size_t start = 0;
        while (ok && start <= out.size()) {
            size_t const slash = out.find('/', start);
            std::string const part = out.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            ok = !part.empty() && part != "." && part != "..";
            start = slash == std::string::npos ? out.size() + 1 : slash + 1;
        }
        if (!ok) {
            --m_at;
            return fail("a relative file name without \"..\" expected");
        }
        return true;
    }

    bool placeholder_bytes(std::vector<uint8_t>& out)
    {
        uint32_t n;
        if (!u32(n, 1u << 20)) {
            return false;
        }
        out.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = static_cast<uint8_t>(i);
        }
        return true;
    }

    bool vertices(std::vector<vector3>& out)
    {
        uint32_t n;
        if (!expect("v") || !count(n)) {
            return false;
        }
        out.resize(n);
        for (vector3& v : out) {
            if (!vec(v)) {
                return false;
            }
        }
        return true;
    }

    /// `tag` <n>, then n groups of `per` 16-bit words.
    bool groups(const char* tag, int per, std::vector<uint16_t>& out)
    {
        uint32_t n;
        if (!expect(tag) || !count(n)) {
            return false;
        }
        out.resize(size_t{n} * static_cast<size_t>(per));
        for (uint16_t& i : out) {
            if (!u16(i)) {
                return false;
            }
        }
        return true;
    }

    bool shape(physdata_shape& out, int depth)
    {
        // Deeper nesting is refused: the reader of the stored trees refuses
        // it too, and the parser recurses once per level.
        if (depth > k_shape_tree_max_depth) {
            return fail("shapes nested too deep");
        }
        std::string kind;
        if (!next(kind)) {
            return false;
        }
        if (kind == "sphere") {
            float r = 0.0f;
            if (!f32(r)) {
                return false;
            }
            out = physdata_sphere(r);
        } else if (kind == "box") {
            vector3 h;
            float c = 0.0f;
            if (!vec(h) || !f32(c)) {
                return false;
            }
            out = physdata_box(h, c);
        } else if (kind == "capsule" || kind == "cylinder") {
            vector3 a, b;
            float r = 0.0f, c = 0.0f;
            if (!vec(a) || !vec(b) || !f32(r) || (kind == "cylinder" && !f32(c))) {
                return false;
            }
            out = kind == "capsule" ? physdata_capsule(a, b, r) : physdata_cylinder(a, b, r, c);
        } else if (kind == "convex") {
            float c;
            uint32_t n;
            if (!f32(c) || !count(n)) {
                return false;
            }
            std::vector<vector3> points(n);
            for (vector3& p : points) {
                if (!vec(p)) {
                    return false;
                }
            }
            out = physdata_convex_vertices(points, {}, c);
        } else if (kind == "list") {
            uint32_t n;
            if (!count(n)) {
                return false;
            }
            std::vector<physdata_shape> children(n);
            for (physdata_shape& child : children) {
                if (!shape(child, depth + 1)) {
                    return false;
                }
            }
            out = physdata_list(std::move(children));
        } else if (kind == "filter") {
            uint32_t info;
            if (!u32(info) || !shape(out, depth + 1)) {
                return false;
            }
            out.filter_info = info;
        } else if (kind == "translate") {
            vector3 t;
            physdata_shape child;
            if (!vec(t) || !shape(child, depth + 1)) {
                return false;
            }
            out = physdata_translate(std::move(child), t);
        } else if (kind == "transform") {
            vector3 t;
            quaternion q;
            uint64_t user;
            physdata_shape child;
            if (!vec(t) || !quat(q) || !u64(user, ~uint64_t{0}) || !shape(child, depth + 1)) {
                return false;
            }
            out = physdata_transform(std::move(child), t, q, user);
        } else if (kind == "mesh") {
            uint32_t bits, n;
            float radius;
            if (!u32(bits, 31) || !f32(radius) || !count(n)) {
                return false;
            }
            std::vector<physdata_subpart> parts(n);
            for (physdata_subpart& part : parts) {
                std::vector<uint16_t> triangles;
                if (!vertices(part.vertices) || !groups("t", 4, triangles)) {
                    return false;
                }
                for (size_t i = 0; i + 3 < triangles.size(); i += 4) {
                    part.indices.insert(part.indices.end(), triangles.begin() + static_cast<std::ptrdiff_t>(i),
                                        triangles.begin() + static_cast<std::ptrdiff_t>(i + 3));
                    part.attributes.push_back(triangles[i + 3]);
                }
            }
            out = physdata_mesh(parts, bits, radius);
        } else if (kind == "tree") {
            std::vector<uint8_t> code;
            physdata_shape child;
            if (!placeholder_bytes(code) || !shape(child, depth + 1)) {
                return false;
            }
            out = physdata_tree(std::move(child), code);
        } else {
            --m_at;
            return fail("a shape expected");
        }
        return true;
    }

    bool piece(physdata_piece& out)
    {
        return u16(out.surface_id) && vertices(out.vertices) && groups("t", 3, out.triangles) &&
               groups("k", 4, out.tetrahedra);
    }

    bool entry(physdata_collision_entry& out)
    {
        uint32_t pieces;
        if (!expect("entry") || !expect("inertia") || !vec(out.inertia.rvec) || !vec(out.inertia.uvec) ||
            !vec(out.inertia.fvec) || !expect("com") || !vec(out.center_of_mass) || !expect("pieces") ||
            !count(pieces)) {
            return false;
        }
        out.pieces.resize(pieces);
        for (physdata_piece& p : out.pieces) {
            if (!piece(p)) {
                return false;
            }
        }
        return expect("shape") && shape(out.shape, 0);
    }

    bool constraint_template(physdata_constraint_template& t)
    {
        std::string kind;
        if (!next(kind)) {
            return false;
        }
        int params = 0;
        if (kind == "hinge") {
            t.kind = 0;
        } else if (kind == "limited") {
            t.kind = 1;
            params = 3;
        } else if (kind == "ragdoll") {
            t.kind = 2;
            params = 6;
        } else {
            --m_at;
            return fail("hinge, limited or ragdoll expected");
        }
        for (int i = 0; i < params; ++i) {
            if (!f32(t.params[i])) {
                return false;
            }
        }
        if (peek("break")) {
            ++m_at;
            t.flags |= 1u;
            if (!f32(t.threshold)) {
                return false;
            }
        }
        if (peek("malleable")) {
            ++m_at;
            t.flags |= 2u;
            if (!f32(t.strength)) {
                return false;
            }
        }
        return expect("frames") && quat(t.rotation_a) && vec(t.pivot_a) && quat(t.rotation_b) && vec(t.pivot_b);
    }

    bool constraints(std::vector<uint8_t>& out)
    {
        uint32_t n;
        if (!expect("templates") || !count(n)) {
            return false;
        }
        std::vector<physdata_constraint_template> templates(n);
        for (physdata_constraint_template& t : templates) {
            if (!constraint_template(t)) {
                return false;
            }
        }
        if (!expect("instances") || !count(n)) {
            return false;
        }
        std::vector<physdata_constraint_instance> instances(n);
        for (physdata_constraint_instance& i : instances) {
            if (!u64(i.object_a, ~uint64_t{0}) || !u64(i.object_b, ~uint64_t{0}) || !u32(i.template_index)) {
                return false;
            }
        }
        if (!expect("lists") || !count(n)) {
            return false;
        }
        std::vector<physdata_constraint_list> lists(n);
        for (physdata_constraint_list& l : lists) {
            if (peek("none")) {
                ++m_at;
                l.present = false;
                continue;
            }
            uint32_t entries;
            if (!count(entries)) {
                return false;
            }
            l.instances.resize(entries);
            for (uint32_t& i : l.instances) {
                if (!u32(i)) {
                    return false;
                }
            }
        }
        std::vector<uint8_t> const d = physdata_write_cntd(templates);
        std::vector<uint8_t> const i = physdata_write_cnti(instances);
        std::vector<uint8_t> const l = physdata_write_cntl(lists);
        out = d;
        out.insert(out.end(), i.begin(), i.end());
        out.insert(out.end(), l.begin(), l.end());
        return true;
    }

    bool body(std::vector<uint8_t>& out)
    {
        std::string kind;
        if (!next(kind)) {
            return false;
        }
        if (kind == "mopp") {
            uint32_t version, build;
            std::vector<uint8_t> code;
            if (!u32(version) || !u32(build, 255) || !placeholder_bytes(code)) {
                return false;
            }
            out = physdata_write_mopp_block(version, {0, 0, 0, 1}, static_cast<uint8_t>(build), code);
        } else if (kind == "blob") {
            vector3 a, b;
            std::vector<uint8_t> data;
            if (!vec(a) || !vec(b) || !placeholder_bytes(data)) {
                return false;
            }
            out = physdata_write_collision_blob(data, a, b);
        } else if (kind == "static_mesh") {
            std::vector<vector3> points;
            std::vector<uint16_t> indices;
            std::vector<uint8_t> code;
            if (!vertices(points) || !groups("t", 3, indices) || !expect("code") || !placeholder_bytes(code)) {
                return false;
            }
            out = physdata_write_static_mesh(points, indices, physdata_write_mopp_block(301, {0, 0, 0, 1}, 1, code));
        } else if (kind == "collision_file") {
            uint32_t version, value, n;
            if (!u32(version) || !u32(value) || !count(n)) {
                return false;
            }
            std::vector<physdata_collision_entry> entries(n);
            for (physdata_collision_entry& e : entries) {
                if (!entry(e)) {
                    return false;
                }
            }
            out = physdata_write_collision_file(version, value, entries);
        } else if (kind == "parking") {
            physdata_shape tree;
            if (!shape(tree, 0)) {
                return false;
            }
            out = physdata_write_parking_blob(tree);
        } else if (kind == "constraints") {
            return constraints(out);
        } else {
            --m_at;
            return fail("mopp, blob, static_mesh, collision_file, parking or constraints expected");
        }
        return true;
    }
};

}  // namespace

bool physdata_from_text(const std::string& text, std::vector<physdata_text_file>& files, std::string& error)
{
    std::vector<physdata_text_file> made;
    parser p(text);
    if (!p.run(made, error)) {
        return false;
    }
    files = std::move(made);
    return true;
}
