#include "game/multi/multi_core/delta_compression/dc_compressors.h"

#include <cmath>
#include <cstring>

#include "game/interface/player_customize/euler_angles.h"
#include "game/multi/multi_core/bitstream.h"
#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/quaternion.h"

namespace {

// |a - b| taken in single precision, its magnitude in double, compared back
// as single precision: the tolerance tests of every compressor.
float float_distance(float a, float b)
{
    return static_cast<float>(std::fabs(static_cast<double>(a - b)));
}

float as_float(const void* p)
{
    float v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void store_float(void* p, float v)
{
    std::memcpy(p, &v, sizeof(v));
}

uint32_t read_code(bitstream* stream, int32_t bits)
{
    uint32_t code = 0;
    if (bitstream_remaining_bits(stream) >= static_cast<uint32_t>(bits)) {
        bitstream_read_bits(stream, &code, static_cast<uint32_t>(bits));
    }
    return code;
}

void write_code(bitstream* stream, uint32_t code, int32_t bits)
{
    if (bitstream_free_bits(stream) >= static_cast<uint32_t>(bits)) {
        bitstream_write_bits(stream, &code, static_cast<uint32_t>(bits));
    }
}

uint32_t quantize(float value, const dc_float_params& p)
{
    return dc_quantize_float(value, p.minimum, p.maximum, p.centre, p.exponent, p.bits);
}

float dequantize(uint32_t code, const dc_float_params& p)
{
    return dc_dequantize_float(code, p.minimum, p.maximum, p.centre, p.exponent, p.bits);
}

quaternion heading_quaternion(float heading)
{
    matrix33 m;
    matrix_from_euler_angles(&m, 0.0f, 0.0f, heading);
    quaternion q;
    quaternion_from_matrix(&q, m);
    return q;
}

// The quaternion compressor's w from the decoded x, y, z and the sign bit;
// then back from relative to absolute.
void finish_quaternion(const vector3& xyz, bool positive_w, const quaternion* base, quaternion* out)
{
    const float rest = 1.0f - xyz.x * xyz.x - xyz.y * xyz.y - xyz.z * xyz.z;
    float w = std::sqrt(std::fmin(1.0f, std::fmax(0.0f, rest)));
    if (!positive_w) {
        w = -w;
    }
    quaternion r{xyz.x, xyz.y, xyz.z, w};
    if (base != nullptr) {
        quaternion_multiply(&r, r, *base);
    }
    quaternion_normalize(&r);
    *out = r;
}

// The bits of the shorter byte-delta form: per byte (n + 8 per changed byte
// + 1) or whole (8n + 1). Without a baseline every byte has changed.
uint32_t byte_delta_bit_count(const uint8_t* bytes, const uint8_t* baseline, uint32_t n)
{
    uint32_t changed = 0;
    for (uint32_t i = 0; i < n; ++i) {
        changed += baseline == nullptr || bytes[i] != baseline[i] ? 1u : 0u;
    }
    const uint32_t per_byte_bits = n + 8 * changed + 1;
    const uint32_t whole_bits = 8 * n + 1;
    return per_byte_bits < whole_bits ? per_byte_bits : whole_bits;
}

}  // namespace

dc_float_params dc_float_params_make(int32_t bits, float threshold, float minimum, float maximum, float exponent,
                                     float centre, bool delta, bool range_gate)
{
    return dc_float_params{bits, threshold, minimum, maximum, exponent, centre, delta, range_gate};
}

dc_circular_float_params dc_circular_float_params_make(int32_t bits, float threshold, float minimum, float maximum,
                                                       float wrap_low, float wrap_high, float exponent, float centre,
                                                       bool delta)
{
    dc_circular_float_params p;
    static_cast<dc_float_params&>(p) =
        dc_float_params_make(bits, threshold, minimum, maximum, exponent, centre, delta, true);
    p.wrap_low = wrap_low;
    p.wrap_high = wrap_high;
    return p;
}

uint32_t dc_quantize_float(float value, float minimum, float maximum, float centre, float exponent, int32_t bits)
{
    // The clamp in single precision; a NaN compares false everywhere and so
    // lands on the minimum.
    const float larger = value > minimum ? value : minimum;
    float x;
    if (!(maximum > larger)) {
        x = maximum;
    } else if (value > minimum) {
        x = value;
    } else {
        x = minimum;
    }
    const double c = centre;
    const double d = static_cast<double>(x) - c;
    const double span = x > centre ? static_cast<double>(maximum) - c : c - static_cast<double>(minimum);
    double t = 0.0;
    if (span != 0.0) {
        t = d / span;
        if (exponent != 1.0f) {
            const double inverse = 1.0 / static_cast<double>(exponent);
            t = x > centre ? std::pow(t, inverse) : -std::pow(-t, inverse);
        }
    }
    const double scale = std::ldexp(1.0, bits - 1);
    const double top = std::ldexp(1.0, bits) - 1.0;
    double code = std::trunc(scale * (t + 1.0) + 0.5);
    if (!(code >= 0.0)) {
        code = 0.0;  // only a degenerate parameter set can get here
    }
    return code > top ? static_cast<uint32_t>(top) : static_cast<uint32_t>(code);
}

float dc_dequantize_float(uint32_t code, float minimum, float maximum, float centre, float exponent, int32_t bits)
{
    const double g = static_cast<double>(code) / std::ldexp(1.0, bits - 1) - 1.0;
    const double c = centre;
    if (exponent == 1.0f) {
        return static_cast<float>(g < 0.0 ? (g + 1.0) * c - g * minimum : (1.0 - g) * c + g * maximum);
    }
    const double e = exponent;
    if (g < 0.0) {
        const double h = -std::pow(-g, e);
        return static_cast<float>((h + 1.0) * c - h * minimum);
    }
    const double h = std::pow(g, e);
    return static_cast<float>((1.0 - h) * c + h * maximum);
}

bool quaternion_within_angle(const quaternion& a, const quaternion& b, float angle)
{
    const double dot = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                       static_cast<double>(a.z) * b.z + static_cast<double>(a.w) * b.w;
    return std::fabs(dot) >= std::fabs(std::cos(static_cast<double>(angle) / 2.0));
}

bool vector3_within(const vector3& a, const vector3& b, float tolerance)
{
    return float_distance(a.x, b.x) <= tolerance && float_distance(a.y, b.y) <= tolerance &&
           float_distance(a.z, b.z) <= tolerance;
}

bool vector2_within(const vector2& a, const vector2& b, float tolerance)
{
    return float_distance(a.x, b.x) <= tolerance && float_distance(a.y, b.y) <= tolerance;
}

uint32_t bitstream_write_byte_delta(bitstream* stream, const uint8_t* bytes, const uint8_t* baseline, uint32_t n)
{
    const uint32_t bits = byte_delta_bit_count(bytes, baseline, n);
    if (bits < 8 * n + 1) {
        // baseline is set here: without one every byte differs.
        if (bitstream_free_bits(stream) >= 1) {
            bitstream_write_bool(stream, 1);
        }
        for (uint32_t i = 0; i < n; ++i) {
            const bool differs = bytes[i] != baseline[i];
            if (bitstream_free_bits(stream) >= 1) {
                bitstream_write_bool(stream, differs ? 1 : 0);
            }
            if (differs && bitstream_free_bytes(stream) >= 1) {
                bitstream_write_bytes(stream, bytes + i, 1);
            }
        }
        return bits;
    }
    if (bitstream_free_bits(stream) >= 1) {
        bitstream_write_bool(stream, 0);
    }
    bitstream_write_bytes(stream, bytes, n);
    return bits;
}

void bitstream_read_byte_delta(bitstream* stream, uint8_t* out, const uint8_t* baseline, uint32_t n)
{
    if (!bitstream_read_bool(stream)) {
        bitstream_read_bytes(stream, out, n);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t base = baseline != nullptr ? baseline[i] : 0;
        out[i] = base;
        if (bitstream_remaining_bits(stream) == 0) {
            continue;
        }
        if (bitstream_read_bool(stream)) {
            uint8_t b = 0;
            if (bitstream_read_bytes(stream, &b, 1)) {
                out[i] = b;
            }
        }
    }
}

// ---- dc_float_compressor

void dc_float_compressor::write(bitstream* stream, const void* value, const void* baseline, void* reconstructed) const
{
    if (stream == nullptr || value == nullptr || reconstructed == nullptr) {
        return;
    }
    const float base = p.delta && baseline != nullptr ? as_float(baseline) : 0.0f;
    const uint32_t code = quantize(as_float(value) - base, p);
    write_code(stream, code, p.bits);
    store_float(reconstructed, dequantize(code, p) + base);
}

void dc_float_compressor::read(bitstream* stream, void* out, const void* baseline) const
{
    if (stream == nullptr || out == nullptr) {
        return;
    }
    const float base = p.delta && baseline != nullptr ? as_float(baseline) : 0.0f;
    store_float(out, dequantize(read_code(stream, p.bits), p) + base);
}

bool dc_float_compressor::differs(const void* value, const void* baseline) const
{
    if (value == nullptr) {
        return false;
    }
    const float v = as_float(value);
    const float diff = v - (baseline != nullptr ? as_float(baseline) : 0.0f);
    const float x = p.delta ? diff : v;
    if (p.range_gate && (x < p.minimum || x > p.maximum)) {
        return false;
    }
    if (!p.delta && baseline == nullptr) {
        return true;
    }
    return float_distance(diff, 0.0f) > p.threshold;
}

uint32_t dc_float_compressor::bit_count(const void*, const void*) const
{
    return static_cast<uint32_t>(p.bits);
}

// ---- dc_circular_float_compressor

float dc_circular_float_compressor::wrap(float r) const
{
    if (r <= wrap_low) {
        return wrap_high - (wrap_low - r);
    }
    if (r >= wrap_high) {
        return r - wrap_high + wrap_low;
    }
    return r;
}

float dc_circular_float_compressor::shortest(float value, float base) const
{
    const float d = value - base;
    const float across =
        value > base ? (wrap_low - base) + (value - wrap_high) : (wrap_high - base) + (value - wrap_low);
    return std::fabs(across) <= std::fabs(d) ? across : d;
}

void dc_circular_float_compressor::write(bitstream* stream, const void* value, const void* baseline,
                                         void* reconstructed) const
{
    if (stream == nullptr || value == nullptr || reconstructed == nullptr) {
        return;
    }
    const float b = baseline != nullptr ? as_float(baseline) : 0.0f;
    const float v = as_float(value);
    const uint32_t code = quantize(p.delta ? shortest(v, b) : v, p);
    write_code(stream, code, p.bits);
    const float r = dequantize(code, p) + (p.delta ? b : 0.0f);
    store_float(reconstructed, wrap(r));
}

void dc_circular_float_compressor::read(bitstream* stream, void* out, const void* baseline) const
{
    if (stream == nullptr || out == nullptr) {
        return;
    }
    dc_float_compressor::read(stream, out, baseline);
    store_float(out, wrap(as_float(out)));
}

bool dc_circular_float_compressor::differs(const void* value, const void* baseline) const
{
    if (value == nullptr) {
        return false;
    }
    const float b = baseline != nullptr ? as_float(baseline) : 0.0f;
    const float v = as_float(value);
    if (p.delta) {
        const float x = shortest(v, b);
        if (p.range_gate && (x < p.minimum || x > p.maximum)) {
            return false;
        }
        return float_distance(x, 0.0f) > p.threshold;
    }
    const float wb = wrap(b);
    const float wv = wrap(v);
    if (p.range_gate && (v < p.minimum || v > p.maximum || wv < p.minimum || wv > p.maximum)) {
        return false;
    }
    return float_distance(wv, wb) > p.threshold;
}

// ---- dc_fl_vector_compressor

void dc_fl_vector_compressor::write(bitstream* stream, const void* value, const void* baseline,
                                    void* reconstructed) const
{
    if (stream == nullptr || value == nullptr || reconstructed == nullptr) {
        return;
    }
    const auto* v = static_cast<const vector3*>(value);
    const auto* b = static_cast<const vector3*>(baseline);
    auto* r = static_cast<vector3*>(reconstructed);
    x.write(stream, &v->x, b != nullptr ? &b->x : nullptr, &r->x);
    y.write(stream, &v->y, b != nullptr ? &b->y : nullptr, &r->y);
    z.write(stream, &v->z, b != nullptr ? &b->z : nullptr, &r->z);
}

void dc_fl_vector_compressor::read(bitstream* stream, void* out, const void* baseline) const
{
    if (stream == nullptr || out == nullptr) {
        return;
    }
    const auto* b = static_cast<const vector3*>(baseline);
    auto* o = static_cast<vector3*>(out);
    x.read(stream, &o->x, b != nullptr ? &b->x : nullptr);
    y.read(stream, &o->y, b != nullptr ? &b->y : nullptr);
    z.read(stream, &o->z, b != nullptr ? &b->z : nullptr);
}

bool dc_fl_vector_compressor::differs(const void* value, const void* baseline) const
{
    if (value == nullptr) {
        return false;
    }
    const auto* v = static_cast<const vector3*>(value);
    const auto* b = static_cast<const vector3*>(baseline);
    if (b != nullptr && vector3_within(*v, *b, threshold)) {
        return false;
    }
    return x.differs(&v->x, b != nullptr ? &b->x : nullptr) && y.differs(&v->y, b != nullptr ? &b->y : nullptr) &&
           z.differs(&v->z, b != nullptr ? &b->z : nullptr);
}

uint32_t dc_fl_vector_compressor::bit_count(const void*, const void*) const
{
    return static_cast<uint32_t>(x.p.bits + y.p.bits + z.p.bits);
}

// ---- dc_fl_vector_uncompressed

void dc_fl_vector_uncompressed::write(bitstream* stream, const void* value, const void*, void* reconstructed) const
{
    if (stream == nullptr || value == nullptr || reconstructed == nullptr) {
        return;
    }
    const auto* v = static_cast<const vector3*>(value);
    const float parts[3] = {v->x, v->y, v->z};
    for (const float part : parts) {
        if (bitstream_free_bytes(stream) >= 4) {
            bitstream_write_bytes(stream, &part, 4);
        }
    }
    *static_cast<vector3*>(reconstructed) = *v;
}

void dc_fl_vector_uncompressed::read(bitstream* stream, void* out, const void* baseline) const
{
    if (stream == nullptr || out == nullptr) {
        return;
    }
    // Raw floats come from a peer: a missing or non-finite one keeps the
    // base value, so nothing that is not a number goes on to physics.
    const vector3 base = baseline != nullptr ? *static_cast<const vector3*>(baseline) : vector3_zero;
    const float base_parts[3] = {base.x, base.y, base.z};
    float parts[3];
    for (int i = 0; i < 3; ++i) {
        float f = 0.0f;
        parts[i] = bitstream_read_bytes(stream, &f, 4) && std::isfinite(f) ? f : base_parts[i];
    }
    *static_cast<vector3*>(out) = {parts[0], parts[1], parts[2]};
}

bool dc_fl_vector_uncompressed::differs(const void* value, const void* baseline) const
{
    if (value == nullptr) {
        return false;
    }
    return baseline == nullptr ||
           !vector3_within(*static_cast<const vector3*>(value), *static_cast<const vector3*>(baseline), threshold);
}

uint32_t dc_fl_vector_uncompressed::bit_count(const void*, const void*) const
{
    return 96;
}

// ---- dc_orient_heading_compressor

void dc_orient_heading_compressor::write(bitstream* stream, const void* value, const void*, void* reconstructed) const
{
    if (stream == nullptr || value == nullptr) {
        return;
    }
    matrix43 m{};
    quaternion_to_matrix(*static_cast<const quaternion*>(value), &m.orient);
    float h = 0.0f;
    matrix43_get_heading(m, &h);
    float decoded = 0.0f;
    heading.write(stream, &h, nullptr, &decoded);
    if (reconstructed != nullptr) {
        *static_cast<quaternion*>(reconstructed) = heading_quaternion(decoded);
    }
}

void dc_orient_heading_compressor::read(bitstream* stream, void* out, const void*) const
{
    if (stream == nullptr || out == nullptr) {
        return;
    }
    float decoded = 0.0f;
    heading.read(stream, &decoded, nullptr);
    *static_cast<quaternion*>(out) = heading_quaternion(decoded);
}

bool dc_orient_heading_compressor::differs(const void* value, const void* baseline) const
{
    if (value == nullptr) {
        return false;
    }
    if (baseline == nullptr) {
        return true;
    }
    matrix33 v;
    quaternion_to_matrix(*static_cast<const quaternion*>(value), &v);
    if (upright_only && !(std::fabs(v.uvec.y - 1.0f) < 0.02f)) {
        return false;
    }
    matrix33 b;
    quaternion_to_matrix(*static_cast<const quaternion*>(baseline), &b);
    return !vector3_within(v.fvec, b.fvec, threshold);
}

uint32_t dc_orient_heading_compressor::bit_count(const void*, const void*) const
{
    return static_cast<uint32_t>(heading.p.bits);
}

// ---- dc_orientation_quaternion_compressor

void dc_orientation_quaternion_compressor::write(bitstream* stream, const void* value, const void* baseline,
                                                 void* reconstructed) const
{
    if (stream == nullptr || value == nullptr || reconstructed == nullptr) {
        return;
    }
    const auto* base = relative != 0 ? static_cast<const quaternion*>(baseline) : nullptr;
    quaternion q = *static_cast<const quaternion*>(value);
    if (base != nullptr) {
        quaternion inverse;
        quaternion_conjugate(*base, &inverse);
        quaternion_multiply(&q, q, inverse);
    }
    const vector3 v{q.x, q.y, q.z};
    vector3 decoded{};
    xyz.write(stream, &v, &vector3_zero, &decoded);
    const uint8_t sign = q.w > 0.0f ? 1 : 0;
    if (bitstream_free_bits(stream) >= 1) {
        bitstream_write_bits(stream, &sign, 1);
    }
    finish_quaternion(decoded, sign != 0, base, static_cast<quaternion*>(reconstructed));
}

void dc_orientation_quaternion_compressor::read(bitstream* stream, void* out, const void* baseline) const
{
    if (stream == nullptr || out == nullptr) {
        return;
    }
    vector3 decoded{};
    xyz.read(stream, &decoded, &vector3_zero);
    uint8_t sign = 0;
    if (bitstream_remaining_bits(stream) != 0) {
        bitstream_read_bits(stream, &sign, 1);
    }
    const auto* base = relative != 0 ? static_cast<const quaternion*>(baseline) : nullptr;
    finish_quaternion(decoded, sign != 0, base, static_cast<quaternion*>(out));
}

bool dc_orientation_quaternion_compressor::differs(const void* value, const void* baseline) const
{
    if (value == nullptr) {
        return false;
    }
    constexpr quaternion identity{0.0f, 0.0f, 0.0f, 1.0f};
    const quaternion* b = static_cast<const quaternion*>(baseline);
    if (b == nullptr) {
        if (relative == 1) {
            return false;
        }
        if (maximum_angle < 0.0f) {
            return true;
        }
        b = &identity;
    }
    const auto& v = *static_cast<const quaternion*>(value);
    if (quaternion_within_angle(v, *b, angle_threshold)) {
        return false;
    }
    return maximum_angle < 0.0f || quaternion_within_angle(v, *b, maximum_angle);
}

uint32_t dc_orientation_quaternion_compressor::bit_count(const void* value, const void* baseline) const
{
    return xyz.bit_count(value, baseline) + 1;
}

// ---- dc_vector2_compressor

void dc_vector2_compressor::write(bitstream* stream, const void* value, const void* baseline, void* reconstructed) const
{
    if (stream == nullptr || value == nullptr || reconstructed == nullptr) {
        return;
    }
    const auto* v = static_cast<const vector2*>(value);
    const vector2 b = baseline != nullptr ? *static_cast<const vector2*>(baseline) : vector2{0.0f, 0.0f};
    auto* r = static_cast<vector2*>(reconstructed);
    x.write(stream, &v->x, &b.x, &r->x);
    y.write(stream, &v->y, &b.y, &r->y);
}

void dc_vector2_compressor::read(bitstream* stream, void* out, const void* baseline) const
{
    if (stream == nullptr || out == nullptr) {
        return;
    }
    const vector2 b = baseline != nullptr ? *static_cast<const vector2*>(baseline) : vector2{0.0f, 0.0f};
    auto* o = static_cast<vector2*>(out);
    x.read(stream, &o->x, &b.x);
    y.read(stream, &o->y, &b.y);
}

bool dc_vector2_compressor::differs(const void* value, const void* baseline) const
{
    if (value == nullptr) {
        return false;
    }
    const auto* v = static_cast<const vector2*>(value);
    const vector2 b = baseline != nullptr ? *static_cast<const vector2*>(baseline) : vector2{0.0f, 0.0f};
    return !vector2_within(*v, b, threshold) && x.differs(&v->x, &b.x) && y.differs(&v->y, &b.y);
}

uint32_t dc_vector2_compressor::bit_count(const void*, const void*) const
{
    return static_cast<uint32_t>(x.p.bits + y.p.bits);
}

// ---- dc_byte_data_noncompressor

void dc_byte_data_noncompressor::write(bitstream* stream, const void* value, const void*, void* reconstructed) const
{
    if (stream == nullptr || value == nullptr || reconstructed == nullptr || size == 0) {
        return;
    }
    bitstream_write_bytes(stream, value, size);
    std::memcpy(reconstructed, value, size);
}

void dc_byte_data_noncompressor::read(bitstream* stream, void* out, const void*) const
{
    if (stream == nullptr || out == nullptr || size == 0) {
        return;
    }
    bitstream_read_bytes(stream, out, size);
}

bool dc_byte_data_noncompressor::differs(const void* value, const void* baseline) const
{
    if (value == nullptr) {
        return false;
    }
    return baseline == nullptr || std::memcmp(value, baseline, size) != 0;
}

uint32_t dc_byte_data_noncompressor::bit_count(const void*, const void*) const
{
    return 8 * size;
}

// ---- dc_byte_data_compressor

void dc_byte_data_compressor::write(bitstream* stream, const void* value, const void* baseline,
                                    void* reconstructed) const
{
    if (stream == nullptr || value == nullptr || reconstructed == nullptr) {
        return;
    }
    bitstream_write_byte_delta(stream, static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(baseline), size);
    std::memcpy(reconstructed, value, size);
}

void dc_byte_data_compressor::read(bitstream* stream, void* out, const void* baseline) const
{
    if (stream == nullptr || out == nullptr) {
        return;
    }
    bitstream_read_byte_delta(stream, static_cast<uint8_t*>(out), static_cast<const uint8_t*>(baseline), size);
}

bool dc_byte_data_compressor::differs(const void* value, const void* baseline) const
{
    if (value == nullptr) {
        return false;
    }
    return baseline == nullptr || std::memcmp(value, baseline, size) != 0;
}

uint32_t dc_byte_data_compressor::bit_count(const void* value, const void* baseline) const
{
    if (value == nullptr) {
        return 8 * size + 1;
    }
    return byte_delta_bit_count(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(baseline), size);
}
