// Measures the CPU cost of the crossover network, of the transforms and of the whole processor,
// in-process: 48 kHz, stereo, 512-sample blocks, 20 s of generated audio, the median of several rounds.
// It also times one paint of the band overview, which repaints in full 30 times a second on the
// host's message thread: JUCE's software renderer into an image, the median of many paints.
//
//   OstravelleBench                  every scenario
//   OstravelleBench <name>           one scenario
//   OstravelleBench --list           the scenario names
//   OstravelleBench --rounds <n>     timed rounds per scenario (default 5)

#include <BandOverviewComponent.h>
#include <PluginProcessor.h>
#include <ReferenceCrossover.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

// Only declared. The single specialisation below gives the body, so naming EditorAccess with any
// other tag fails to compile.
template <typename Tag>
struct EditorAccess;

// An incomplete type whose only job is to pick the specialisation below.
struct BenchTag;

// The overview's timer does not run without a message loop; the bench ticks it itself.
template <>
struct EditorAccess<BenchTag>
{
    // Each call stands for one timer tick. runPaintScenario makes it once per paint, after
    // processing about a tick's worth of audio, so the panel paints fresh data every time.
    static void tick (BandOverviewComponent& panel) { panel.timerCallback(); }
};

namespace
{
    constexpr double benchSampleRate = 48000.0;
    constexpr int benchChannels = 2;
    // 512 samples at 48 kHz is about 10.7 ms of audio per block.
    constexpr int benchBlockSize = 512;
    // 20 s at 48 kHz is 960000 samples per channel, which is exactly 1875 blocks of 512.
    constexpr double benchSeconds = 20.0;
    // 2 s is 96000 samples: 187 full blocks and one last block of 256. The warm-up therefore also
    // exercises a short block.
    constexpr double warmUpSeconds = 2.0;

    // Processes one block in place. Built once per scenario, before the timed rounds.
    using BlockRunner = std::function<void (juce::AudioBuffer<float>&)>;

    struct Scenario
    {
        const char* name;
        const char* description;
        // A plain function pointer, so the captureless lambdas in the scenario table convert to
        // it.
        BlockRunner (*makeRunner)();
    };

    // CPU time of the calling thread, so that JUCE's own timer thread does not count.
    double threadCpuSeconds()
    {
#if defined (CLOCK_THREAD_CPUTIME_ID)
        // This clock counts only the calling thread's CPU time. Other threads' work and time spent
        // descheduled are left out.
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
#else
        // Without a per-thread clock, std::clock counts the CPU time of the whole process. This
        // includes every other thread.
        return (double) std::clock() / CLOCKS_PER_SEC;
#endif
    }

    // Noise at about -20 dB RMS with a decaying low thump and a click every 250 ms on top, so
    // that dynamics stages see both steady signal and transients.
    juce::AudioBuffer<float> makeProgramme (double seconds)
    {
        const auto numSamples = (int) (seconds * benchSampleRate);
        // One hit every 12000 samples.
        const auto period = (int) (0.25 * benchSampleRate);
        juce::AudioBuffer<float> programme (benchChannels, numSamples);
        // A fixed seed, so every run and every scenario processes the same samples.
        juce::Random random (20240611);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto sinceHit = (double) (i % period) / benchSampleRate;
            // A 55 Hz sine that starts at 0.7 and decays with a 40 ms time constant from each hit.
            const auto thump = 0.7 * std::exp (-sinceHit / 0.04) * std::sin (juce::MathConstants<double>::twoPi * 55.0 * sinceHit);
            // A linear ramp from 0.5 down to 0 over the first 2 ms (96 samples) after each hit.
            const auto click = sinceHit < 0.002 ? 0.5 * (1.0 - sinceHit / 0.002) : 0.0;

            for (int c = 0; c < benchChannels; ++c)
            {
                // Uniform noise in plus or minus 0.17, drawn separately for each channel so the
                // two channels differ.
                const auto noise = 0.17f * (2.0f * random.nextFloat() - 1.0f);
                programme.setSample (c, i, noise + (float) (thump + click));
            }
        }

        return programme;
    }

    // Every crossover starts at its default frequency with width 0.5. Its third field is set to
    // its own position k.
    std::array<CrossoverInfo, numCrossovers> defaultCrossovers()
    {
        std::array<CrossoverInfo, numCrossovers> sorted;
        for (size_t k = 0; k < sorted.size(); ++k)
            sorted[k] = { defaultCrossoverFrequencies[k], 0.5f, (int) k };
        return sorted;
    }

    // The network alone, fed as the processor feeds it. When sweeping, the middle crossover
    // moves between 700 and 2000 Hz and its width between 0 and 1 every second, so that it
    // is redesigned on every block.
    template <typename Network>
    BlockRunner makeCrossoverRunner (bool sweeping)
    {
        // Held through a shared_ptr because std::function needs a copyable callable. Every copy of
        // the returned runner then shares one network, and it lives as long as the runner does.
        struct State
        {
            Network network;
            std::array<juce::AudioBuffer<float>, numBands> bands;
            std::array<CrossoverInfo, numCrossovers> targets = defaultCrossovers();
            int64_t samplesDone = 0;
        };

        auto state = std::make_shared<State>();
        // prepare comes before setTargets. Any Network type used here must provide prepare,
        // setTargets and process with these signatures.
        state->network.prepare (benchSampleRate, benchChannels, benchBlockSize);
        state->network.setTargets (state->targets);
        for (auto& band : state->bands)
            band.setSize (benchChannels, benchBlockSize);

        return [state, sweeping] (juce::AudioBuffer<float>& block)
        {
            // Denormals are flushed to zero for this block, so decaying filter tails do not slow
            // the measurement.
            const juce::ScopedNoDenormals noDenormals;

            if (sweeping)
            {
                // One full sine cycle per second of processed audio. It is sampled once per block,
                // so the phase steps about 0.067 rad per 512-sample block.
                const auto phase = std::sin (juce::MathConstants<double>::twoPi * (double) state->samplesDone / benchSampleRate);
                // 1183 Hz is the geometric mean of 700 and 2000. At phase 1 this gives 1183 ×
                // (2000/700)^0.5 ≈ 2000 Hz. At phase −1 it gives about 700 Hz.
                state->targets[2].frequency = (float) (1183.0 * std::pow (2000.0 / 700.0, 0.5 * phase));
                state->targets[2].width = (float) (0.5 + 0.5 * phase);
                state->network.setTargets (state->targets);
            }

            for (auto& band : state->bands)
                band.setSize (benchChannels, block.getNumSamples(), false, false, true);

            state->network.process (block, state->bands);
            state->samplesDone += block.getNumSamples();
        };
    }

    // One forward and one inverse 4096-point real transform per channel every 1024 samples, the
    // spectral engine's hop, on whichever engine JUCE picked (FFTW when it is built in and
    // installed), so that builds with and without FFTW can be compared.
    BlockRunner makeTransformRunner()
    {
        // 2^12 = 4096 points. With a hop of 1024, successive frames overlap by three quarters, and
        // a transform pair runs on every other 512-sample block.
        constexpr int order = 12;
        constexpr int size = 1 << order;
        constexpr int hop = 1024;

        struct State
        {
            juce::dsp::FFT transform { order };
            // The last 4096 samples of each channel, stored channel after channel as a ring whose
            // write position is written.
            std::vector<float> history = std::vector<float> ((size_t) (benchChannels * size));
            // JUCE's real-only transforms work in place on a buffer of twice the transform size.
            std::vector<float> scratch = std::vector<float> ((size_t) (2 * size));
            int written = 0, sinceHop = 0;
        };

        auto state = std::make_shared<State>();

        return [state] (juce::AudioBuffer<float>& block)
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                for (int c = 0; c < benchChannels; ++c)
                    state->history[(size_t) (c * size + state->written)] = block.getSample (c, i);

                state->written = (state->written + 1) % size;

                // The first transforms run after 1024 samples, while the rest of the history is
                // still zero.
                if (++state->sinceHop < hop)
                    continue;

                state->sinceHop = 0;
                for (int c = 0; c < benchChannels; ++c)
                {
                    std::copy_n (state->history.begin() + c * size, size, state->scratch.begin());
                    // true asks for the non-negative frequencies only. The inverse then overwrites
                    // scratch, and the result is discarded because only the cost is measured.
                    state->transform.performRealOnlyForwardTransform (state->scratch.data(), true);
                    state->transform.performRealOnlyInverseTransform (state->scratch.data());
                }
            }
        };
    }

    void setParameter (OstravelleAudioProcessor& processor, const juce::String& id, float value)
    {
        // An unknown id is skipped without notice. convertTo0to1 maps the plain value, such as −36
        // dB or a choice index, to the parameter's normalised range before it is set.
        if (auto* parameter = processor.getValueTreeState().getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void setEveryBand (OstravelleAudioProcessor& processor, const char* suffix, float value)
    {
        // Bands are zero-based here, from 0 to numBands − 1.
        for (int b = 0; b < numBands; ++b)
            setParameter (processor, OstravelleAudioProcessor::makeBandParamID (b, suffix), value);
    }

    struct ProcessorSetup
    {
        std::function<void (OstravelleAudioProcessor&)> configure;
        bool sidechain = false;     // a stereo sidechain bus carrying its own programme
        bool editorOpen = false;    // an editor exists, so the processor publishes its meters
        bool hostBypass = false;    // the host's bypass is on
    };

    // The whole processor, stereo, after the scenario has set its parameters and layout.
    BlockRunner makeProcessorRunner (const ProcessorSetup& setup)
    {
        struct State
        {
            // The processor lives in the shared state, so it survives as long as the runner and
            // keeps its DSP state across the warm-up and every round.
            OstravelleAudioProcessor processor;
            juce::MidiBuffer midi;
            juce::AudioBuffer<float> hostBuffer, sidechain;
            int sidechainPosition = 0;
            bool hostBypass = false;

            void process (juce::AudioBuffer<float>& buffer)
            {
                // processBlockBypassed is the path a host takes while its own bypass is engaged.
                if (hostBypass)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);
            }
        };

        auto state = std::make_shared<State>();
        state->hostBypass = setup.hostBypass;
        auto& processor = state->processor;

        if (setup.sidechain)
        {
            // The second input bus is made stereo before prepareToPlay, so the processor prepares
            // for the sidechain channels too.
            auto layout = processor.getBusesLayout();
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            processor.setBusesLayout (layout);
            // One second of programme (48000 samples), looped block by block as the sidechain
            // signal.
            state->sidechain = makeProgramme (1.0);
        }

        // The scenario's parameters are set before prepareToPlay, and editorOpened is called
        // before it as well.
        if (setup.configure)
            setup.configure (processor);
        if (setup.editorOpen)
            processor.editorOpened();

        processor.setRateAndBufferSizeDetails (benchSampleRate, benchBlockSize);
        processor.prepareToPlay (benchSampleRate, benchBlockSize);

        // Taken after the layout change. With the stereo sidechain, this counts the main channels
        // plus the sidechain channels.
        const auto hostChannels = processor.getTotalNumInputChannels();
        state->hostBuffer.setSize (hostChannels, benchBlockSize);

        // Without a sidechain, the block goes straight to the processor.
        if (! setup.sidechain)
            return [state] (juce::AudioBuffer<float>& block) { state->process (block); };

        // The host buffer carries the main channels and then the sidechain, as a host lays it out.
        return [state] (juce::AudioBuffer<float>& block)
        {
            const auto length = block.getNumSamples();
            auto& host = state->hostBuffer;
            // Same as the crossover runner: resizing to a short block keeps the existing
            // allocation.
            host.setSize (host.getNumChannels(), length, false, false, true);

            for (int c = 0; c < benchChannels; ++c)
            {
                host.copyFrom (c, 0, block, c, 0, length);
                const auto from = state->sidechainPosition;
                // This handles the wrap of the looped sidechain. At position 47800 with a
                // 512-sample block, first is 200: samples 47800 to 47999 are copied, then 312 from
                // the start. When nothing wraps, the second copy has length 0.
                const auto first = juce::jmin (length, state->sidechain.getNumSamples() - from);
                host.copyFrom (benchChannels + c, 0, state->sidechain, c, from, first);
                host.copyFrom (benchChannels + c, first, state->sidechain, c, 0, length - first);
            }

            state->sidechainPosition = (state->sidechainPosition + length) % state->sidechain.getNumSamples();
            state->process (host);

            // Only the main channels are copied back, so the caller sees the processed output as a
            // stereo block.
            for (int c = 0; c < benchChannels; ++c)
                block.copyFrom (c, 0, host, c, 0, length);
        };
    }

    // Every band keyed by the sidechain and compressing hard on it.
    void compressOnSidechain (OstravelleAudioProcessor& p)
    {
        // The choice parameter is set through its index, cast to float.
        setEveryBand (p, "source", (float) BandSource::external);
        setEveryBand (p, "threshold", -36.0f);
        setEveryBand (p, "ratio", 4.0f);
    }

    void toneShaperOnBand3 (OstravelleAudioProcessor& p)
    {
        // Index 2 is the band labelled B3.
        setParameter (p, OstravelleAudioProcessor::makeBandParamID (2, "tone_mode"), 1.0f);
    }

    void toneShaperOnEveryBand (OstravelleAudioProcessor& p)
    {
        setEveryBand (p, "tone_mode", 1.0f);
    }

    BlockRunner processorRunner (void (*configure) (OstravelleAudioProcessor&), bool sidechain, bool editorOpen)
    {
        ProcessorSetup setup;
        // nullptr leaves configure empty, and makeProcessorRunner tests for that before calling
        // it.
        if (configure != nullptr)
            setup.configure = configure;
        setup.sidechain = sidechain;
        setup.editorOpen = editorOpen;
        return makeProcessorRunner (setup);
    }

    // main matches these names, and the paint scenarios' names, against the command line.
    const Scenario scenarios[] {
        { "crossover", "crossover network alone, default crossovers",
          [] { return makeCrossoverRunner<CrossoverNetwork> (false); } },
        { "crossover-sweep", "crossover network alone, one crossover sweeping",
          [] { return makeCrossoverRunner<CrossoverNetwork> (true); } },
        { "reference-crossover", "straightforward crossover of the tests, default crossovers",
          [] { return makeCrossoverRunner<ReferenceCrossover> (false); } },
        { "reference-crossover-sweep", "straightforward crossover of the tests, one crossover sweeping",
          [] { return makeCrossoverRunner<ReferenceCrossover> (true); } },
        { "transforms", "4096-point real transforms at the spectral engine's rate",
          [] { return makeTransformRunner(); } },
        { "defaults", "whole processor at default settings",
          [] { return processorRunner (nullptr, false, false); } },
        { "bypassed", "whole processor at default settings, bypassed by the host",
          []
          {
              // Built directly, because processorRunner has no argument for host bypass.
              ProcessorSetup setup;
              setup.hostBypass = true;
              return makeProcessorRunner (setup);
          } },
        { "defaults-editor", "whole processor at default settings, editor open",
          [] { return processorRunner (nullptr, false, true); } },
        { "lookahead", "whole processor, 5 ms lookahead, auto make-up on",
          []
          {
              // A captureless lambda, so it converts to the function pointer processorRunner
              // takes.
              return processorRunner ([] (OstravelleAudioProcessor& p)
              {
                  setParameter (p, OstravelleAudioProcessor::makeGlobalParamID ("lookahead_ms"), 5.0f);
                  setParameter (p, OstravelleAudioProcessor::makeGlobalParamID ("auto_makeup"), 1.0f);
              }, false, false);
          } },
        { "sidechain", "whole processor, every band compressing on a stereo sidechain",
          [] { return processorRunner (compressOnSidechain, true, false); } },
        { "sidechain-editor", "whole processor, every band compressing on a stereo sidechain, editor open",
          [] { return processorRunner (compressOnSidechain, true, true); } },
        { "tone-one-band", "whole processor, band 3 runs its tone shaper",
          [] { return processorRunner (toneShaperOnBand3, false, false); } },
        { "tone-six-bands", "whole processor, every band runs its tone shaper",
          [] { return processorRunner (toneShaperOnEveryBand, false, false); } },
        { "tone-six-bands-editor", "whole processor, every band runs its tone shaper, editor open",
          [] { return processorRunner (toneShaperOnEveryBand, false, true); } },
    };

    // Runs the programme through the runner in blocks; returns the CPU seconds it took.
    double runProgramme (const BlockRunner& runner, const juce::AudioBuffer<float>& programme, juce::AudioBuffer<float>& block)
    {
        const auto numSamples = programme.getNumSamples();
        // The timed span also covers copying each block out of the programme, which is the same
        // for every scenario.
        const auto start = threadCpuSeconds();

        for (int offset = 0; offset < numSamples; offset += benchBlockSize)
        {
            // Only the last block can be shorter. The 20 s programme divides evenly, but the 2 s
            // warm-up ends with 256 samples.
            const auto length = juce::jmin (benchBlockSize, numSamples - offset);
            block.setSize (benchChannels, length, false, false, true);
            for (int c = 0; c < benchChannels; ++c)
                block.copyFrom (c, 0, programme, c, offset, length);

            runner (block);
        }

        return threadCpuSeconds() - start;
    }

    void runScenario (const Scenario& scenario, const juce::AudioBuffer<float>& programme,
                      const juce::AudioBuffer<float>& warmUp, int rounds)
    {
        // The runner is built once, so its state carries on from the warm-up through every round.
        // The sweep phase and the sidechain position keep advancing rather than restarting.
        const auto runner = scenario.makeRunner();
        juce::AudioBuffer<float> block (benchChannels, benchBlockSize);

        // Untimed, so first-use allocations and cold caches stay out of the rounds.
        runProgramme (runner, warmUp, block);

        std::vector<double> seconds;
        for (int r = 0; r < rounds; ++r)
            seconds.push_back (runProgramme (runner, programme, block));

        std::sort (seconds.begin(), seconds.end());
        // rounds is at least 1, which main enforces. With 5 rounds the median is element 2. With 4
        // it is the mean of elements 1 and 2.
        const auto median = rounds % 2 == 1 ? seconds[(size_t) rounds / 2]
                                            : 0.5 * (seconds[(size_t) rounds / 2 - 1] + seconds[(size_t) rounds / 2]);
        const auto realSeconds = (double) programme.getNumSamples() / benchSampleRate;

        // The columns are the share of real time, ns per stereo sample, and the fastest and
        // slowest rounds. For example, a median of 0.2 s over 20 s prints 1.000 % and 0.2e9 /
        // 960000 ≈ 208.3 ns.
        std::printf ("%-26s %8.3f %%  %10.1f ns   (%.3f .. %.3f %%)   %s\n", scenario.name,
                     100.0 * median / realSeconds, 1.0e9 * median / programme.getNumSamples(),
                     100.0 * seconds.front() / realSeconds, 100.0 * seconds.back() / realSeconds, scenario.description);
        // Flushed so each line appears while later scenarios are still running.
        std::fflush (stdout);
    }

    //==============================================================================
    // One paint of the overview at the size the window gives it: the area's full width, and a
    // height of 186..250 pixels.
    void setBandParameter (OstravelleAudioProcessor& processor, int band, const char* suffix, float value)
    {
        setParameter (processor, OstravelleAudioProcessor::makeBandParamID (band, suffix), value);
    }

    // Every column busy: band 1 compresses, band 2 expands upward, band 3 draws its tone curve,
    // band 4 is bypassed, band 5 is listened to (so the others are muted) and band 6 compresses.
    void makeEveryColumnBusy (OstravelleAudioProcessor& p)
    {
        // Band indices are zero-based: 0 is B1 and 5 is B6.
        setBandParameter (p, 0, "threshold", -40.0f);
        setBandParameter (p, 0, "ratio", 8.0f);
        setBandParameter (p, 1, "threshold", -50.0f);
        setBandParameter (p, 1, "ratio", -4.0f);
        setBandParameter (p, 2, "tone_mode", 1.0f);
        setBandParameter (p, 2, "tone_depth", 1.0f);
        setBandParameter (p, 3, "bypass", 1.0f);
        setBandParameter (p, 4, "listen", 1.0f);
        setBandParameter (p, 5, "threshold", -50.0f);
        setBandParameter (p, 5, "ratio", 4.0f);
    }

    // width and height are the overview's own size. The window size appears only in name.
    struct PaintScenario
    {
        const char* name;
        const char* description;
        int width, height;
        void (*configure) (OstravelleAudioProcessor&);
    };

    const PaintScenario paintScenarios[] {
        { "overview-paint-900x560", "one overview paint (868 x 226) at the default window size, every column busy",
          868, 226, makeEveryColumnBusy },
        { "overview-paint-1400x900", "one overview paint (1368 x 250) at the largest window size, every column busy",
          1368, 250, makeEveryColumnBusy },
        { "overview-paint-plain-1400x900", "one overview paint (1368 x 250) at the largest window size, default settings",
          1368, 250, nullptr },
    };

    void runPaintScenario (const PaintScenario& scenario, const juce::AudioBuffer<float>& programme, int rounds)
    {
        // With 5 rounds this gives 300 timed paints after 30 untimed ones.
        constexpr int paintsPerRound = 60;
        constexpr int warmUpPaints = 30;

        // A fresh processor for each paint scenario, configured before it is prepared.
        OstravelleAudioProcessor processor;
        if (scenario.configure != nullptr)
            scenario.configure (processor);
        // With the editor reported open, the processor publishes the meter data the panel reads.
        processor.editorOpened();
        processor.setRateAndBufferSizeDetails (benchSampleRate, benchBlockSize);
        processor.prepareToPlay (benchSampleRate, benchBlockSize);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (benchChannels, benchBlockSize);
        auto position = 0;

        // About the audio of one 30 Hz tick, so that meters, spectra, bars and curves move between paints.
        const auto processTick = [&]
        {
            // 48000 / 30 = 1600 samples, but the loop runs whole blocks at done = 0, 512, 1024 and
            // 1536. Each tick therefore processes 2048 samples.
            for (int done = 0; done < (int) benchSampleRate / 30; done += benchBlockSize)
            {
                for (int c = 0; c < benchChannels; ++c)
                    block.copyFrom (c, 0, programme, c, position, benchBlockSize);
                processor.processBlock (block, midi);
                // Wrapping at the programme length minus one block keeps every full-block copy
                // inside the programme. The last valid start is 959488.
                position = (position + benchBlockSize) % (programme.getNumSamples() - benchBlockSize);
            }
        };

        // About 2.5 s of audio before the panel exists, so meters and curves have settled.
        for (int i = 0; i < 60; ++i)
            processTick();

        {
            // Scoped so the panel is destroyed before editorClosed is called below.
            BandOverviewComponent panel (processor);
            panel.setSize (scenario.width, scenario.height);
            // Index 1 is B2, which is drawn with the selected styling.
            panel.setSelectedBand (1);

            // A cleared ARGB image on JUCE's software image type. The software renderer is
            // measured whatever the platform's native image type is.
            juce::Image image (juce::Image::ARGB, scenario.width, scenario.height, true, juce::SoftwareImageType());
            std::vector<double> seconds;

            for (int i = 0; i < warmUpPaints + rounds * paintsPerRound; ++i)
            {
                processTick();
                EditorAccess<BenchTag>::tick (panel);

                // Audio processing and the timer tick stay outside the timed span. The image is
                // not cleared between paints.
                juce::Graphics g (image);
                const auto start = threadCpuSeconds();
                panel.paintEntireComponent (g, true);
                const auto elapsed = threadCpuSeconds() - start;

                if (i >= warmUpPaints)
                    seconds.push_back (elapsed);
            }

            std::sort (seconds.begin(), seconds.end());
            // With an even count this takes the upper of the two middle values. 300 paints give
            // element 150.
            const auto median = seconds[seconds.size() / 2];
            // The core share is 30 paints per second times the median. For example, 2 ms per paint
            // is 6 % of a core.
            std::printf ("%-30s %7.3f ms  per paint, %5.2f %% of a core at 30 Hz   (%.3f .. %.3f ms)   %s\n",
                         scenario.name, 1.0e3 * median, 100.0 * 30.0 * median,
                         1.0e3 * seconds.front(), 1.0e3 * seconds.back(), scenario.description);
            std::fflush (stdout);
        }

        processor.editorClosed();
    }

    int printUsage()
    {
        std::printf ("usage: OstravelleBench [scenario] [--rounds n] [--list]\n");
        // Used as the process exit status for bad arguments.
        return 2;
    }
}

int main (int argc, char** argv)
{
    // Sets up JUCE's message manager and GUI support for the whole run. Components, fonts and
    // images are built on top of it.
    const juce::ScopedJuceInitialiser_GUI juce;

    const char* selected = nullptr;
    int rounds = 5;

    for (int i = 1; i < argc; ++i)
    {
        // --list prints both tables and exits at once, whatever other arguments are given.
        if (std::strcmp (argv[i], "--list") == 0)
        {
            for (const auto& scenario : scenarios)
                std::printf ("%-30s %s\n", scenario.name, scenario.description);
            for (const auto& scenario : paintScenarios)
                std::printf ("%-30s %s\n", scenario.name, scenario.description);
            return 0;
        }

        // A non-number after --rounds reads as 0 and is raised to 1. --rounds with no value falls
        // through to the usage message.
        if (std::strcmp (argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = juce::jmax (1, std::atoi (argv[++i]));
        else if (argv[i][0] != '-' && selected == nullptr)
            selected = argv[i];
        else
            return printUsage();
    }

    const auto* end = std::end (scenarios);
    // A name is looked up in both tables. When none is given, only stays at end and every scenario
    // runs.
    const auto* only = selected == nullptr ? end
                                           : std::find_if (std::begin (scenarios), end,
                                                           [selected] (const Scenario& s) { return std::strcmp (s.name, selected) == 0; });
    const auto* paintEnd = std::end (paintScenarios);
    const auto* onlyPaint = selected == nullptr ? paintEnd
                                                : std::find_if (std::begin (paintScenarios), paintEnd,
                                                                [selected] (const PaintScenario& s) { return std::strcmp (s.name, selected) == 0; });
    if (selected != nullptr && only == end && onlyPaint == paintEnd)
    {
        std::printf ("unknown scenario \"%s\"; --list shows the names\n", selected);
        return 2;
    }

    // Generated even when only a paint scenario runs, because the paint scenarios also feed this
    // programme to the processor.
    const auto programme = makeProgramme (benchSeconds);
    const auto warmUp = makeProgramme (warmUpSeconds);

    std::printf ("%.0f Hz, %d channels, %d-sample blocks, %.0f s of audio; CPU time of one core as %% of real time\n"
                 "and per stereo sample, median of %d rounds (min .. max)\n\n",
                 benchSampleRate, benchChannels, benchBlockSize, benchSeconds, rounds);

    // Audio scenarios run first, then paint scenarios, each in table order.
    for (const auto& scenario : scenarios)
        if (selected == nullptr || &scenario == only)
            runScenario (scenario, programme, warmUp, rounds);

    for (const auto& scenario : paintScenarios)
        if (selected == nullptr || &scenario == onlyPaint)
            runPaintScenario (scenario, programme, rounds);

    return 0;
}
