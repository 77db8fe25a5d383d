#pragma once

#include "ProcessorTypes.h"

// Largest radius any smoothing of the tone detector uses.
constexpr int maxSmoothingRadius = 320;

// Symmetric weights w(d) for d = -radius .. radius, with running sums for the partial windows
// at the edges of a bin range.
struct SmoothingKernel
{
    int radius = 0;
    std::array<float, 2 * maxSmoothingRadius + 1> weights {};
    std::array<float, 2 * maxSmoothingRadius + 2> prefixSums {};

    void makeGaussian (int newRadius, float sigma) noexcept;
    void makeReciprocal (int newRadius) noexcept;   // w(d) = 1 / (|d| + 1)

    // out[k] = sum_j w(j - k) source[j] / sum_j w(j - k) over j in [max(lo, k - r), min(hi, k + r)],
    // for every k in [lo, hi]; other entries of out are not written.
    void apply (const float* source, int lo, int hi, float* out) const noexcept;

private:
    void finish (int newRadius) noexcept;
};

// Gaussian smoothing of entries loBin..hiBin of a dB spectrum into out. With radius <= 0 the
// entries are copied. kernel is scratch for the weight table.
void gaussianSmooth (const SpectralFrame& source, int loBin, int hiBin, SpectralFrame& out,
                     int radius, float sigma, SmoothingKernel& kernel) noexcept;
