/*
 * Builds symmetric weight tables and applies them as normalised weighted averages over a range of
 * bins. makeGaussian or makeReciprocal write the weights around the centre index radius, then
 * finish builds running sums of them. apply uses those sums to get the total weight of a window
 * cut off at lo or hi with two lookups. gaussianSmooth joins the two steps, and copies the range
 * unchanged when the radius is not positive.
 */
#include "SpectralSmoothing.h"

#include <algorithm>
#include <cmath>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define OSTRAVELLE_SSE2 1
#endif

namespace
{
    // With SSE2, eight products are summed per pass in two accumulators and the scalar loop adds
    // the remaining n mod 8 (n = 13: one vector pass, five scalar steps), so the order of
    // additions differs from a plain loop.
    float dotProduct (const float* a, const float* b, int n) noexcept
    {
        int i = 0;
        float sum = 0.0f;

       #if OSTRAVELLE_SSE2
        auto acc0 = _mm_setzero_ps();
        auto acc1 = _mm_setzero_ps();

        for (; i + 8 <= n; i += 8)
        {
            acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
            acc1 = _mm_add_ps (acc1, _mm_mul_ps (_mm_loadu_ps (a + i + 4), _mm_loadu_ps (b + i + 4)));
        }

        // _mm_store_ps needs a 16-byte aligned destination.
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, _mm_add_ps (acc0, acc1));
        sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
       #endif

        for (; i < n; ++i)
            sum += a[i] * b[i];

        return sum;
    }
}

void SmoothingKernel::makeGaussian (int newRadius, float sigma) noexcept
{
    // The clamp keeps all 2 * radius + 1 weights inside the array; a negative radius becomes 0,
    // leaving a single centre weight of 1.
    newRadius = std::clamp (newRadius, 0, maxSmoothingRadius);
    const auto denominator = 2.0f * sigma * sigma;

    // Each d writes both mirrored slots, and d = 0 writes the centre twice; with sigma 2, d = 2
    // gives exp(-4 / 8) ≈ 0.607.
    for (int d = 0; d <= newRadius; ++d)
        weights[(size_t) (newRadius + d)] = weights[(size_t) (newRadius - d)] = std::exp (-(float) (d * d) / denominator);

    finish (newRadius);
}

void SmoothingKernel::makeReciprocal (int newRadius) noexcept
{
    newRadius = std::clamp (newRadius, 0, maxSmoothingRadius);

    // Radius 2 gives 1/3, 1/2, 1, 1/2, 1/3.
    for (int d = 0; d <= newRadius; ++d)
        weights[(size_t) (newRadius + d)] = weights[(size_t) (newRadius - d)] = 1.0f / (float) (d + 1);

    finish (newRadius);
}

void SmoothingKernel::finish (int newRadius) noexcept
{
    radius = newRadius;
    prefixSums[0] = 0.0f;

    // prefixSums[i + 1] holds weights[0] + ... + weights[i].
    for (int i = 0; i <= 2 * radius; ++i)
        prefixSums[(size_t) i + 1] = prefixSums[(size_t) i] + weights[(size_t) i];
}

void SmoothingKernel::apply (const float* source, int lo, int hi, float* out) const noexcept
{
    for (int k = lo; k <= hi; ++k)
    {
        // The window is cut to [lo, hi], and first is where bin a falls in the kernel. With r = 2,
        // lo = 0 and k = 0: a = 0, b = 2, first = 2, and the sum is prefixSums[5] - prefixSums[2]
        // = w[2] + w[3] + w[4].
        const auto a = std::max (lo, k - radius);
        const auto b = std::min (hi, k + radius);
        const auto first = a - k + radius;   // kernel index of bin a
        const auto weightSum = prefixSums[(size_t) (b - k + radius + 1)] - prefixSums[(size_t) first];

        // A zero or NaN weight sum copies the source value instead of dividing by it.
        if (b < a || ! (weightSum > 0.0f))
            out[k] = source[k];
        else
            out[k] = dotProduct (source + a, weights.data() + first, b - a + 1) / weightSum;
    }
}

void gaussianSmooth (const SpectralFrame& source, int loBin, int hiBin, SpectralFrame& out,
                     int radius, float sigma, SmoothingKernel& kernel) noexcept
{
    if (radius <= 0)
    {
        for (int k = loBin; k <= hiBin; ++k)
            out[(size_t) k] = source[(size_t) k];
        return;
    }

    kernel.makeGaussian (radius, sigma);
    kernel.apply (source.data(), loBin, hiBin, out.data());
}
