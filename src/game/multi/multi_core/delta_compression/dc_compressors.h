// Field compressors: how one replicated field is judged, written and read.
// Every compressor is a process-wide immutable object built at start-up and
// shared by many fields, in both directions. A write also yields the value
// the reader will decode ("reconstructed"); the engine keeps that, not the
// true value, as the next baseline, so both machines hold bit-identical
// baselines. Value, baseline, reconstructed and out point into state
// buffers laid out as the field is (a float, vector3, quaternion, bytes).
// Main thread only; nothing allocates.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

struct bitstream;

/// The contract of every field compressor. No virtual destructor: the
/// instances live for the whole run.
class dc_compressor {
public:
    // Encodes the value and stores what the reader will decode.
    virtual void write(bitstream* stream, const void* value, const void* baseline, void* reconstructed) const = 0;
    virtual void read(bitstream* stream, void* out, const void* baseline) const = 0;
    // Whether this compressor is to be used for the field now: the value
    // changed enough and this compressor can code it.
    virtual bool differs(const void* value, const void* baseline) const = 0;
    // The bits write produces for these inputs.
    virtual uint32_t bit_count(const void* value, const void* baseline) const = 0;
};

/// The parameters of one quantised float.
struct dc_float_params {
    int32_t bits;     // 1..31
    float threshold;  // smallest difference that counts as a change
    float minimum;    // values below are clamped
    float maximum;    // values above are clamped
    float exponent;   // 1 linear; larger: finer steps near the centre
    float centre;     // coded as 2^(bits-1)
    bool delta;       // code the difference to the baseline
    bool range_gate;  // a value (or difference) outside the range is no change
};

struct dc_circular_float_params : dc_float_params {
    float wrap_low;
    float wrap_high;
};

dc_float_params dc_float_params_make(int32_t bits, float threshold, float minimum, float maximum, float exponent,
                                     float centre, bool delta, bool range_gate);
// Always sets the range gate.
dc_circular_float_params dc_circular_float_params_make(int32_t bits, float threshold, float minimum, float maximum,
                                                       float wrap_low, float wrap_high, float exponent, float centre,
                                                       bool delta);

// The shared quantiser (double precision after a single-precision clamp that
// turns NaN into the minimum) and its inverse. The minimum codes as 0 and
// decodes exactly; the largest code decodes just below the maximum.
uint32_t dc_quantize_float(float value, float minimum, float maximum, float centre, float exponent, int32_t bits);
float dc_dequantize_float(uint32_t code, float minimum, float maximum, float centre, float exponent, int32_t bits);

// The rotation between a and b is at most `angle` (radians).
bool quaternion_within_angle(const quaternion& a, const quaternion& b, float angle);
// Every component differs by at most the tolerance.
bool vector3_within(const vector3& a, const vector3& b, float tolerance);
bool vector2_within(const vector2& a, const vector2& b, float tolerance);

// Codes n bytes against n baseline bytes, per byte (flag 1, then a bit per
// byte and the changed bytes) when that is shorter, else whole (flag 0 and
// the bytes). Returns the form's bits whether or not all fitted.
uint32_t bitstream_write_byte_delta(bitstream* stream, const uint8_t* bytes, const uint8_t* baseline, uint32_t n);
// A missing flag selects the whole form; a missing whole block leaves out
// untouched; per byte, a missing bit gives the baseline byte and a missing
// changed byte keeps the baseline byte too.
void bitstream_read_byte_delta(bitstream* stream, uint8_t* out, const uint8_t* baseline, uint32_t n);

/// A quantised float, absolute or against the baseline.
class dc_float_compressor : public dc_compressor {
public:
    explicit dc_float_compressor(const dc_float_params& params) : p(params) {}
    void write(bitstream* stream, const void* value, const void* baseline, void* reconstructed) const override;
    void read(bitstream* stream, void* out, const void* baseline) const override;
    bool differs(const void* value, const void* baseline) const override;
    uint32_t bit_count(const void* value, const void* baseline) const override;

    dc_float_params p;
};

/// An angle on a circle from wrap low to wrap high; deltas go the short way.
class dc_circular_float_compressor : public dc_float_compressor {
public:
    explicit dc_circular_float_compressor(const dc_circular_float_params& params)
        : dc_float_compressor(params), wrap_low(params.wrap_low), wrap_high(params.wrap_high)
    {
    }
    void write(bitstream* stream, const void* value, const void* baseline, void* reconstructed) const override;
    void read(bitstream* stream, void* out, const void* baseline) const override;
    bool differs(const void* value, const void* baseline) const override;

    // One step back into the circle: wrap low becomes wrap high and back.
    float wrap(float r) const;
    // The difference value - base, across the wrap point when that is not
    // longer.
    float shortest(float value, float base) const;

    float wrap_low;
    float wrap_high;
};

/// A vector3 as three quantised floats.
class dc_fl_vector_compressor : public dc_compressor {
public:
    dc_fl_vector_compressor(const dc_float_params& px, const dc_float_params& py, const dc_float_params& pz,
                            float vector_threshold)
        : x(px), y(py), z(pz), threshold(vector_threshold)
    {
    }
    void write(bitstream* stream, const void* value, const void* baseline, void* reconstructed) const override;
    void read(bitstream* stream, void* out, const void* baseline) const override;
    bool differs(const void* value, const void* baseline) const override;
    uint32_t bit_count(const void* value, const void* baseline) const override;

    dc_float_compressor x;
    dc_float_compressor y;
    dc_float_compressor z;
    float threshold;
};

/// A vector3 as three raw floats. A component the stream no longer holds,
/// or one that is not finite, keeps the baseline's value (0 without one).
class dc_fl_vector_uncompressed : public dc_compressor {
public:
    explicit dc_fl_vector_uncompressed(float vector_threshold) : threshold(vector_threshold) {}
    void write(bitstream* stream, const void* value, const void* baseline, void* reconstructed) const override;
    void read(bitstream* stream, void* out, const void* baseline) const override;
    bool differs(const void* value, const void* baseline) const override;
    uint32_t bit_count(const void* value, const void* baseline) const override;

    float threshold;
};

/// Only the heading of a quaternion, always absolute.
class dc_orient_heading_compressor : public dc_compressor {
public:
    dc_orient_heading_compressor(const dc_float_params& heading_params, bool is_upright_only)
        : heading(heading_params), threshold(heading_params.threshold), upright_only(is_upright_only)
    {
    }
    void write(bitstream* stream, const void* value, const void* baseline, void* reconstructed) const override;
    void read(bitstream* stream, void* out, const void* baseline) const override;
    bool differs(const void* value, const void* baseline) const override;
    uint32_t bit_count(const void* value, const void* baseline) const override;

    dc_float_compressor heading;
    float threshold;
    bool upright_only;  // a tilted object is left to the next compressor
};

/// A quaternion as x, y, z and the sign of w, optionally relative to the
/// baseline.
class dc_orientation_quaternion_compressor : public dc_compressor {
public:
    dc_orientation_quaternion_compressor(const dc_float_params& px, const dc_float_params& py,
                                         const dc_float_params& pz, uint8_t is_relative, float angle_threshold_rad,
                                         float maximum_angle_rad)
        : xyz(px, py, pz, 0.0f),
          angle_threshold(angle_threshold_rad),
          maximum_angle(maximum_angle_rad),
          relative(is_relative)
    {
    }
    void write(bitstream* stream, const void* value, const void* baseline, void* reconstructed) const override;
    void read(bitstream* stream, void* out, const void* baseline) const override;
    bool differs(const void* value, const void* baseline) const override;
    uint32_t bit_count(const void* value, const void* baseline) const override;

    dc_fl_vector_compressor xyz;
    float angle_threshold;
    float maximum_angle;  // negative: none
    uint8_t relative;
};

/// Two quantised floats.
class dc_vector2_compressor : public dc_compressor {
public:
    dc_vector2_compressor(const dc_float_params& px, const dc_float_params& py, float vector_threshold)
        : x(px), y(py), threshold(vector_threshold)
    {
    }
    void write(bitstream* stream, const void* value, const void* baseline, void* reconstructed) const override;
    void read(bitstream* stream, void* out, const void* baseline) const override;
    bool differs(const void* value, const void* baseline) const override;
    uint32_t bit_count(const void* value, const void* baseline) const override;

    dc_float_compressor x;
    dc_float_compressor y;
    float threshold;
};

/// A raw block of bytes.
class dc_byte_data_noncompressor : public dc_compressor {
public:
    explicit dc_byte_data_noncompressor(uint32_t size_bytes) : size(size_bytes) {}
    void write(bitstream* stream, const void* value, const void* baseline, void* reconstructed) const override;
    void read(bitstream* stream, void* out, const void* baseline) const override;
    bool differs(const void* value, const void* baseline) const override;
    uint32_t bit_count(const void* value, const void* baseline) const override;

    uint32_t size;
};

/// A block of bytes in the byte-delta coding against the baseline block.
class dc_byte_data_compressor : public dc_compressor {
public:
    explicit dc_byte_data_compressor(uint32_t size_bytes) : size(size_bytes) {}
    void write(bitstream* stream, const void* value, const void* baseline, void* reconstructed) const override;
    void read(bitstream* stream, void* out, const void* baseline) const override;
    bool differs(const void* value, const void* baseline) const override;
    uint32_t bit_count(const void* value, const void* baseline) const override;

    uint32_t size;
};
