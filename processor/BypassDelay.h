#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// The main input delayed by the plug-in's latency, which is what a bypassed plug-in must put
// out: the host keeps compensating for the reported latency while it is bypassed. It records
// every block, bypassed or not, so that a bypass switched on at any block finds the input of
// the last latency samples in place.
class BypassDelay
{
public:
    // Sizes and clears both channels' lines; the only call that allocates.
    void prepare (int latencySamples);
    void release();

    // Records the first one or two channels of input.
    void push (const juce::AudioBuffer<float>& input) noexcept;

    // Records input and writes it, delayed by the latency, over the same channels of output.
    // Unprepared, it has nothing to give and writes silence.
    void pushDelayed (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) noexcept;

private:
    std::array<std::vector<float>, 2> lines;
    int writeIndex = 0;
    int delay = 0;
};
