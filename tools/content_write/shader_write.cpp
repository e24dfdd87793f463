#include "content_write/shader_write.h"

#include <cstring>

#include "lib/jolib/util/hash/checksum.h"

namespace {

constexpr size_t k_header_bytes = 128;
constexpr size_t k_pass_starts = 96;
constexpr size_t k_pass_count_at = 120;

// Flag bit and header byte of kinds 0-15 (kind 1 has neither).
constexpr int8_t k_flag_bits[SHADER_PASS_KINDS] = {0, -1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 8, 13, 14, 15};
constexpr int8_t k_header_bytes_of_kind[SHADER_PASS_KINDS] = {96, -1, 98,  110, 100, 101, 102, 103,
                                                              97, 99, 104, 105, 106, 107, 108, 109};

size_t align16(size_t n)
{
    return (n + 15) & ~size_t(15);
}

template <class T>
void shader_put(std::vector<uint8_t>* out, size_t at, T value)
{
    std::memcpy(out->data() + at, &value, sizeof(T));
}

}  // namespace

int32_t shader_pass_kind_header_byte(int32_t kind)
{
    return kind >= 0 && kind < SHADER_PASS_KINDS ? k_header_bytes_of_kind[kind] : -1;
}

int32_t shader_pass_kind_flag_bit(int32_t kind)
{
    return kind >= 0 && kind < SHADER_PASS_KINDS ? k_flag_bits[kind] : -1;
}

std::vector<uint8_t> shader_glsl_blob(uint32_t stage, const std::string& source)
{
    std::vector<uint8_t> blob = {'G', 'L', 'S', 'L'};
    for (int i = 0; i < 4; ++i) {
        blob.push_back(uint8_t(stage >> (8 * i)));
    }
    blob.insert(blob.end(), source.begin(), source.end());
    blob.push_back(0);
    return blob;
}

std::vector<uint8_t> shader_write(const shader_write_file& file)
{
    // Table offsets: texture, constant, constant2, param3, table5, vertex,
    // geometry, pixel (8 bytes an entry), then the passes (16).
    const size_t entries[8] = {file.textures.size(),          file.constants.size(),     file.constants2.size(),
                               file.params3.size(),           file.table5.size(),        file.vertex_programs.size(),
                               file.geometry_programs.size(), file.pixel_programs.size()};
    size_t offsets[9];
    size_t at = k_header_bytes;
    for (int t = 0; t < 8; ++t) {
        offsets[t] = at;
        at = align16(at + entries[t] * 8);
    }
    offsets[8] = at;
    std::vector<const shader_write_pass*> passes;
    std::vector<uint8_t> out;
    out.resize(k_header_bytes);
    shader_put(&out, 0, SHADER_FILE_MAGIC);
    shader_put(&out, 4, file.version);
    std::memset(out.data() + k_pass_starts, 0xFF, 16);
    uint32_t flags = 0;
    for (int32_t kind = 0; kind < SHADER_PASS_KINDS; ++kind) {
        const std::vector<shader_write_pass>& list = file.passes_by_kind[kind];
        if (list.empty() || k_flag_bits[kind] < 0) {
            continue;
        }
        flags |= 1u << uint32_t(k_flag_bits[kind]);
        out[size_t(k_header_bytes_of_kind[kind])] = uint8_t(passes.size());
        const size_t take = kind == SHADER_NAMED_PASS_KIND ? list.size() : 1;
        for (size_t i = 0; i < take; ++i) {
            passes.push_back(&list[i]);
        }
    }
    const size_t image_bytes = align16(offsets[8] + passes.size() * 16);
    out.resize(image_bytes, 0);
    shader_put(&out, 8, flags);
    for (int t = 0; t < 5; ++t) {
        shader_put(&out, 12 + 2 * size_t(t), int16_t(entries[t]));
    }
    for (int t = 0; t < 3; ++t) {
        out[22 + size_t(t)] = uint8_t(entries[5 + t]);
    }
    shader_put(&out, k_pass_count_at, int32_t(passes.size()));
    shader_put(&out, 124, file.option_flags);

    for (size_t i = 0; i < file.textures.size(); ++i) {
        shader_put(&out, offsets[0] + 8 * i, checksum_stri_value(file.textures[i].name.c_str(), 0));
        out[offsets[0] + 8 * i + 4] = file.textures[i].slot;
    }
    const std::vector<shader_write_constant>* constant_tables[2] = {&file.constants, &file.constants2};
    for (int t = 0; t < 2; ++t) {
        for (size_t i = 0; i < constant_tables[t]->size(); ++i) {
            const shader_write_constant& c = (*constant_tables[t])[i];
            const size_t e = offsets[1 + t] + 8 * i;
            shader_put(&out, e, checksum_stri_value(c.name.c_str(), 0));
            out[e + 4] = c.first_register;
            out[e + 6] = c.rows;
            out[e + 7] = c.columns;
        }
    }
    for (size_t i = 0; i < file.params3.size(); ++i) {
        shader_put(&out, offsets[3] + 8 * i, checksum_stri_value(file.params3[i].name.c_str(), 0));
        out[offsets[3] + 8 * i + 4] = file.params3[i].value;
    }
    for (size_t i = 0; i < file.table5.size(); ++i) {
        shader_put(&out, offsets[4] + 8 * i, file.table5[i]);
    }
    const std::vector<std::vector<uint8_t>>* programs[3] = {&file.vertex_programs, &file.geometry_programs,
                                                            &file.pixel_programs};
    for (int t = 0; t < 3; ++t) {
        for (size_t i = 0; i < programs[t]->size(); ++i) {
            shader_put(&out, offsets[5 + t] + 8 * i, uint64_t((*programs[t])[i].size()));
        }
    }
    for (size_t p = 0; p < passes.size(); ++p) {
        const size_t e = offsets[8] + 16 * p;
        shader_put(&out, e, passes[p]->vertex);
        shader_put(&out, e + 2, passes[p]->geometry);
        shader_put(&out, e + 4, passes[p]->pixel);
        shader_put(&out, e + 8, passes[p]->name.empty() ? 0u : checksum_stri_value(passes[p]->name.c_str(), 0));
    }
    for (int t = 0; t < 3; ++t) {
        for (const std::vector<uint8_t>& blob : *programs[t]) {
            if (blob.empty()) {
                continue;
            }
            out.resize(align16(out.size()), 0);
            out.insert(out.end(), blob.begin(), blob.end());
        }
    }
    return out;
}

namespace {

void append_u32(std::vector<uint8_t>* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out->push_back(uint8_t(value >> (8 * i)));
    }
}

// Byte by byte: GCC 12's flow check reports a range insert into an empty
// vector as an overflow.
void append_tag(std::vector<uint8_t>* out, const char* tag)
{
    for (int i = 0; i < 4; ++i) {
        out->push_back(uint8_t(tag[i]));
    }
}

void append_program(std::vector<uint8_t>* out, const char* tag, const std::vector<uint8_t>& blob)
{
    append_tag(out, tag);
    append_u32(out, uint32_t(blob.size()));
    out->insert(out->end(), blob.begin(), blob.end());
}

}  // namespace

std::vector<uint8_t> ubershader_write(const std::vector<ubershader_write_variant>& variants)
{
    std::vector<uint8_t> out;
    append_tag(&out, "USH0");
    append_u32(&out, uint32_t(variants.size()));
    for (const ubershader_write_variant& v : variants) {
        std::string text;
        for (const std::string& define : v.defines) {
            text += (text.empty() ? "" : " ") + define;
        }
        append_tag(&out, "BLOB");
        append_tag(&out, "DEFS");
        append_u32(&out, uint32_t(text.size()));
        out.insert(out.end(), text.begin(), text.end());
        append_program(&out, "SHVS", v.vertex);
        append_program(&out, "SHGS", v.geometry);
        append_program(&out, "SHPS", v.pixel);
        append_program(&out, "SHCS", v.compute);
    }
    return out;
}
