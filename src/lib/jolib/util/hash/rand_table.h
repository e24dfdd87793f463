// Random numbers from a table of 8,192 precomputed 32-bit values read
// cyclically (a draw is one load and an increment), refilled from a Mersenne
// Twister (MT19937) when reseeded. The sequence repeats every 8,192 draws
// until the next reseed.
//
// Not synchronised: the shared table is drawn from and reseeded on the main
// thread only; code elsewhere keeps its own table and uses the _in forms.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

constexpr int32_t RAND_TABLE_SIZE = 8192;
constexpr int32_t MT19937_WORDS = 624;
// mt_index of a generator that was never seeded (it seeds itself with 5489
// on its first draw); MT19937_WORDS means the words are used up.
constexpr int32_t MT19937_UNSEEDED = 625;

struct mt19937_state {
    uint32_t mt[MT19937_WORDS];
    int32_t mt_index;
};

struct rand_table {
    int32_t cursor;  // next value to hand out, 0 to RAND_TABLE_SIZE - 1
    uint32_t values[RAND_TABLE_SIZE];
    mt19937_state generator;
};

// ---- the bare generator ----

constexpr void mt19937_seed(mt19937_state* state, uint32_t seed)
{
    state->mt[0] = seed;
    for (uint32_t i = 1; i < uint32_t(MT19937_WORDS); ++i) {
        const uint32_t prev = state->mt[i - 1];
        state->mt[i] = 1812433253u * (prev ^ (prev >> 30)) + i;
    }
    state->mt_index = MT19937_WORDS;
}

constexpr uint32_t mt19937_next(mt19937_state* state)
{
    if (state->mt_index >= MT19937_WORDS) {
        if (state->mt_index == MT19937_UNSEEDED) {
            mt19937_seed(state, 5489u);
        }
        for (int32_t i = 0; i < MT19937_WORDS; ++i) {
            const uint32_t y = (state->mt[i] & 0x80000000u) | (state->mt[(i + 1) % MT19937_WORDS] & 0x7FFFFFFFu);
            state->mt[i] = state->mt[(i + 397) % MT19937_WORDS] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0u);
        }
        state->mt_index = 0;
    }
    uint32_t y = state->mt[state->mt_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

// value * 2^-32 as a float, in [0, 1). The plain product rounds the top 128
// values to exactly 1.0, which would let floor(u * n) reach n; those give the
// largest float below 1 instead, every other value is unchanged.
constexpr float rand_unit_from_bits(uint32_t value)
{
    const float u = float(value) * 0x1p-32f;
    return u < 1.0f ? u : 0x1.fffffep-1f;
}

inline float mt19937_next_unit(mt19937_state* state)
{
    return rand_unit_from_bits(mt19937_next(state));
}

// ---- tables ----

// Seeds the generator with seed unless seed is 0 (0 continues the
// generator's stream; a never-seeded generator starts from 5489), then
// refills all values and sets the cursor to the first.
constexpr void rand_table_reseed(rand_table* table, uint32_t seed)
{
    if (seed != 0) {
        mt19937_seed(&table->generator, seed);
    }
    table->cursor = 0;
    for (int32_t i = 0; i < RAND_TABLE_SIZE; ++i) {
        table->values[i] = mt19937_next(&table->generator);
    }
}

// Sets up a table with a never-seeded generator and fills it (seed 0 gives
// the stream of 5489).
constexpr void rand_table_init(rand_table* table, uint32_t seed)
{
    table->generator.mt_index = MT19937_UNSEEDED;
    table->cursor = 0;
    rand_table_reseed(table, seed);
}

// The next value of a table.
inline uint32_t rand_table_draw(rand_table* table)
{
    const uint32_t value = table->values[table->cursor];
    table->cursor = table->cursor + 1 == RAND_TABLE_SIZE ? 0 : table->cursor + 1;
    return value;
}

// min + value mod (max - min + 1) in unsigned 32-bit arithmetic, inclusive
// of both ends; requires min <= max. The full 32-bit range (a span that
// wraps to 0) gives min + value rather than dividing by zero.
constexpr int32_t rand_int_from_bits(uint32_t value, int32_t min, int32_t max)
{
    const uint32_t span = uint32_t(max) - uint32_t(min) + 1u;
    return int32_t(uint32_t(min) + (span ? value % span : value));
}

inline float rand_float_range_in(rand_table* table, float min, float max)
{
    return rand_unit_from_bits(rand_table_draw(table)) * (max - min) + min;
}

inline int32_t rand_int_range_in(rand_table* table, int32_t min, int32_t max)
{
    return rand_int_from_bits(rand_table_draw(table), min, max);
}

// ---- the shared table ----

// Filled at load time with the stream of 5489, as if a start-up initialiser
// had drawn it, so draws made by other static initialisers see a full table.
extern rand_table rand_shared_table;

inline uint32_t rand_uint()
{
    return rand_table_draw(&rand_shared_table);
}

inline bool rand_bool()
{
    return rand_uint() >= 0x7FFFFFFFu;
}

// In [0, 1).
inline float rand_float_unit()
{
    return rand_unit_from_bits(rand_uint());
}

inline float rand_float_range(float min, float max)
{
    return rand_float_unit() * (max - min) + min;
}

inline int32_t rand_int_range(int32_t min, int32_t max)
{
    return rand_int_from_bits(rand_uint(), min, max);
}

// rand_float_unit in all four lanes.
inline __m128 rand_float_unit4()
{
    return _mm_set1_ps(rand_float_unit());
}

// a + (b - a) * u in four lanes, with one draw u for all of them.
inline __m128 rand_point_between(__m128 a, __m128 b)
{
    const __m128 u = _mm_set1_ps(rand_float_unit());
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), u));
}

inline void rand_seed(uint32_t seed)
{
    rand_table_reseed(&rand_shared_table, seed);
}
