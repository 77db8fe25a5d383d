#pragma once

#include <array>
#include <atomic>
#include <cstddef>

// Sizes and value types shared by the processor's stages and the editor-facing queries.

constexpr int numBands = 6;
constexpr int numCrossovers = 5;

constexpr int spectralFftOrder = 12;
constexpr int spectralFftSize = 1 << spectralFftOrder;     // 4096
constexpr int spectralNumBins = spectralFftSize / 2 + 1;   // 2049
constexpr int spectralHopSize = 1024;
constexpr int spectralLatencySamples = spectralFftSize - 1;

constexpr std::array<float, numCrossovers> defaultCrossoverFrequencies { 120.0f, 400.0f, 1200.0f, 3500.0f, 9000.0f };

// +200 dBFS: no signal gets there, only garbage in a buffer or a filter that ran away, and its
// square still leaves the detectors far from overflow.
constexpr float largestSaneSample = 1.0e10f;

constexpr int toneCurvePoints = 128;
constexpr int displaySpectrumPoints = 96;

// Per-bin gain change in dB of one spectral hop; 0 leaves a bin alone, negative cuts it.
using SpectralFrame = std::array<float, spectralNumBins>;
using ToneDisplayCurve = std::array<float, toneCurvePoints>;
using DisplaySpectrum = std::array<float, displaySpectrumPoints>;

// A band's key source: the choice index of its "source" parameter.
namespace BandSource
{
    constexpr int internal = 0;   // "Int"
    constexpr int external = 1;   // "Ext"
    constexpr int mix = 2;        // "Mix"
    constexpr int firstBand = 3;  // "Band 1" .. "Band 6" are 3 .. 8
    constexpr int lastBand = firstBand + numBands - 1;
}

struct EditorSize
{
    int width = 900;
    int height = 560;
};

struct BandSoloState
{
    bool listen = false;
    bool bypass = false;
    bool muted = false;
};

struct CrossoverInfo
{
    float frequency = 0.0f;
    float width = 0.5f;
    int index = 0;
};

// Floats written by the audio thread and copied by the editor without a lock. Each value is
// handed over on its own, so a copy may mix two blocks but never tears a value.
template <size_t N>
class PublishedFloats
{
public:
    explicit PublishedFloats (float initial = 0.0f) noexcept { fill (initial); }

    void store (size_t i, float v) noexcept    { values[i].store (v, std::memory_order_relaxed); }
    float load (size_t i) const noexcept       { return values[i].load (std::memory_order_relaxed); }

    void fill (float v) noexcept
    {
        for (auto& x : values)
            x.store (v, std::memory_order_relaxed);
    }

    std::array<float, N> snapshot() const noexcept
    {
        std::array<float, N> result;
        for (size_t i = 0; i < N; ++i)
            result[i] = load (i);
        return result;
    }

    static constexpr size_t size() noexcept { return N; }

private:
    std::array<std::atomic<float>, N> values;
};

using PublishedSpectrum = PublishedFloats<displaySpectrumPoints>;
using PublishedToneCurve = PublishedFloats<toneCurvePoints>;
using PublishedBandValues = PublishedFloats<numBands>;
