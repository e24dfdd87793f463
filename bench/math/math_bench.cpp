// Four-lane sine/cosine against glibc sinf/cosf, matrix44_invert against
// glm::inverse and quaternion_slerp against glm::slerp. After the runs the
// program prints each engine/comparator time ratio (below 1: the engine is
// faster) and the largest error of the polynomial sine and cosine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/math/vector.h"

namespace {

constexpr int k_count = 1024;

struct inputs {
    std::vector<float> angles;
    std::vector<matrix44> matrices;
    std::vector<glm::mat4> glm_matrices;
    std::vector<quaternion> quats;
    std::vector<glm::quat> glm_quats;
    std::vector<float> ts;

    inputs()
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> angle(-100.0f, 100.0f);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_real_distribution<float> t(0.0f, 1.0f);
        for (int i = 0; i < k_count; ++i) {
            angles.push_back(angle(rng));
            ts.push_back(t(rng));
            quaternion q{unit(rng), unit(rng), unit(rng), unit(rng)};
            quaternion_normalize(&q);
            quats.push_back(q);
            glm_quats.emplace_back(q.w, q.x, q.y, q.z);
            matrix33 f;
            quaternion_to_matrix(q, &f);
            matrix44 m;
            matrix44_from_orient_pos(&m, f, {unit(rng) * 50, unit(rng) * 50, unit(rng) * 50});
            alignas(16) float e[4][4];
            for (int r = 0; r < 4; ++r) {
                _mm_store_ps(e[r], m.row[r]);
            }
            e[0][0] *= 1.5f;  // not a rotation: a general inverse is needed
            glm::mat4 g;
            for (int r = 0; r < 4; ++r) {
                m.row[r] = _mm_load_ps(e[r]);
                for (int c = 0; c < 4; ++c) {
                    g[r][c] = e[r][c];
                }
            }
            matrices.push_back(m);
            glm_matrices.push_back(g);
        }
    }
};

const inputs& data()
{
    static const inputs d;
    return d;
}

void sin_cos_engine(benchmark::State& state)
{
    const auto& a = data().angles;
    for (auto _ : state) {
        for (int i = 0; i < k_count; i += 4) {
            __m128 s;
            __m128 c;
            vector_sin_cos4(_mm_loadu_ps(&a[i]), &s, &c);
            benchmark::DoNotOptimize(s);
            benchmark::DoNotOptimize(c);
        }
    }
    state.SetItemsProcessed(state.iterations() * k_count);
}

void sin_cos_glibc(benchmark::State& state)
{
    const auto& a = data().angles;
    for (auto _ : state) {
        for (int i = 0; i < k_count; ++i) {
            float s = sinf(a[i]);
            float c = cosf(a[i]);
            benchmark::DoNotOptimize(s);
            benchmark::DoNotOptimize(c);
        }
    }
    state.SetItemsProcessed(state.iterations() * k_count);
}

void invert_engine(benchmark::State& state)
{
    const auto& ms = data().matrices;
    for (auto _ : state) {
        for (const matrix44& src : ms) {
            matrix44 m = src;
            matrix44_invert(&m);
            benchmark::DoNotOptimize(m);
        }
    }
    state.SetItemsProcessed(state.iterations() * k_count);
}

void invert_glm(benchmark::State& state)
{
    const auto& ms = data().glm_matrices;
    for (auto _ : state) {
        for (const glm::mat4& src : ms) {
            glm::mat4 m = glm::inverse(src);
            benchmark::DoNotOptimize(m);
        }
    }
    state.SetItemsProcessed(state.iterations() * k_count);
}

void slerp_engine(benchmark::State& state)
{
    const auto& qs = data().quats;
    const auto& ts = data().ts;
    for (auto _ : state) {
        for (int i = 0; i + 1 < k_count; ++i) {
            quaternion out;
            quaternion_slerp(&out, qs[i], qs[i + 1], ts[i]);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * (k_count - 1));
}

// The four-lane slerp, for comparison with the scalar one.
void interpolate_engine(benchmark::State& state)
{
    const auto& qs = data().quats;
    const auto& ts = data().ts;
    for (auto _ : state) {
        for (int i = 0; i + 1 < k_count; ++i) {
            quaternion out;
            quaternion_interpolate(&out, qs[i], qs[i + 1], ts[i]);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * (k_count - 1));
}

void slerp_glm(benchmark::State& state)
{
    const auto& qs = data().glm_quats;
    const auto& ts = data().ts;
    for (auto _ : state) {
        for (int i = 0; i + 1 < k_count; ++i) {
            glm::quat out = glm::slerp(qs[i], qs[i + 1], ts[i]);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * (k_count - 1));
}

BENCHMARK(sin_cos_engine);
BENCHMARK(sin_cos_glibc);
BENCHMARK(invert_engine);
BENCHMARK(invert_glm);
BENCHMARK(slerp_engine);
BENCHMARK(interpolate_engine);
BENCHMARK(slerp_glm);

// Each ratio line: what is compared, then engine / comparator of the CPU
// time per iteration.
constexpr const char* k_ratio_format = "%-28s engine/comparator time = %.3f\n";

void print_sin_cos_error()
{
    double worst_sin = 0;
    double worst_cos = 0;
    double worst_libm_sin = 0;
    for (int i = -200000; i <= 200000; ++i) {
        const float x = static_cast<float>(i) * 5e-4f;  // [-100, 100]
        __m128 s;
        __m128 c;
        vector_sin_cos4(_mm_set1_ps(x), &s, &c);
        const double xs = static_cast<double>(x);
        worst_sin = std::max(worst_sin, std::fabs(_mm_cvtss_f32(s) - std::sin(xs)));
        worst_cos = std::max(worst_cos, std::fabs(_mm_cvtss_f32(c) - std::cos(xs)));
        worst_libm_sin = std::max(worst_libm_sin, std::fabs(sinf(x) - std::sin(xs)));
    }
    std::printf("vector_sin_cos4 max error on [-100, 100]: sine %.3g, cosine %.3g (glibc sinf: %.3g)\n", worst_sin,
                worst_cos, worst_libm_sin);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    print_time_ratio(reporter, k_ratio_format, "vector_sin_cos4 / sinf+cosf", "sin_cos_engine", "sin_cos_glibc");
    print_time_ratio(reporter, k_ratio_format, "matrix44_invert / glm", "invert_engine", "invert_glm");
    print_time_ratio(reporter, k_ratio_format, "quaternion_slerp / glm", "slerp_engine", "slerp_glm");
    print_time_ratio(reporter, k_ratio_format, "quaternion_interpolate / glm", "interpolate_engine", "slerp_glm");
    print_sin_cos_error();
    return 0;
}
