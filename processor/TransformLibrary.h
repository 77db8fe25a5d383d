#pragma once

// juce::dsp::FFT loads the system's FFTW for each transform object and unloads it with the
// last one. FFTW never frees its planner state, so each unload would lose it: megabytes in a
// host that keeps creating and deleting instances. Constructing a pin keeps FFTW loaded for
// the life of the process; declare one before the transforms it serves.
struct TransformLibraryPin
{
    TransformLibraryPin() noexcept;
};
