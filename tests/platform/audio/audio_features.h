// Features of rendered stereo audio that tests compare instead of bits:
// RMS in dB, the FFT's peak frequency, the largest sample-to-sample step.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

// Interleaved stereo floats.
using stereo = std::vector<float>;

inline double rms_db(const stereo& s, int channel, size_t from, size_t to)
{
    double sum = 0;
    for (size_t f = from; f < to; ++f) {
        const double x = s[2 * f + static_cast<size_t>(channel)];
        sum += x * x;
    }
    const double rms = std::sqrt(sum / static_cast<double>(to - from));
    return rms > 0 ? 20 * std::log10(rms) : -400;
}

// The frequency (Hz at 48 kHz) of the strongest bin of a radix-2 FFT over
// `n` frames of one channel from `from` (n a power of two); `bin` gets the
// bin width.
inline double peak_hz(const stereo& s, int channel, size_t from, size_t n, double* bin = nullptr)
{
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        // Hann window: a leaking tone must not move the peak.
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n));
        a[i] = s[2 * (from + i) + static_cast<size_t>(channel)] * w;
    }
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> x = 1;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * x;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                x *= w;
            }
        }
    }
    size_t best = 1;
    for (size_t k = 1; k < n / 2; ++k) {
        if (std::abs(a[k]) > std::abs(a[best])) {
            best = k;
        }
    }
    const double width = 48000.0 / static_cast<double>(n);
    if (bin != nullptr) {
        *bin = width;
    }
    return static_cast<double>(best) * width;
}

inline double largest_step(const stereo& s, int channel, size_t from, size_t to)
{
    double most = 0;
    for (size_t f = from + 1; f < to; ++f) {
        most = std::fmax(
            most, std::fabs(s[2 * f + static_cast<size_t>(channel)] - s[2 * (f - 1) + static_cast<size_t>(channel)]));
    }
    return most;
}

// The first frame whose absolute value passes `level`, or -1.
inline int64_t onset(const stereo& s, int channel, float level)
{
    for (size_t f = 0; 2 * f < s.size(); ++f) {
        if (std::fabs(s[2 * f + static_cast<size_t>(channel)]) > level) {
            return static_cast<int64_t>(f);
        }
    }
    return -1;
}
