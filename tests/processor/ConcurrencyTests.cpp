/*
 * Drives one prepared processor from three threads at once. One thread restores saved states and
 * stores editor sizes and a crossover parameter. A second saves state and reads the stored size. A
 * third runs audio blocks. stateWith builds the two states that the restorer alternates between,
 * using a separate processor. After the joins, the test checks that the audio stayed finite and
 * that the last stored size is the one that remains.
 */
#include <ProcessorHarness.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
    juce::MemoryBlock stateWith (float crossover1, float threshold, float trim)
    {
        // A separate processor, so building the states touches nothing the threads share.
        OstravelleAudioProcessor source;
        setParameter (source, "global_xover_1", crossover1);
        setParameter (source, "band2_threshold", threshold);
        setParameter (source, "global_master_trim", trim);
        source.setEditorSize (1000, 600);

        juce::MemoryBlock block;
        source.getStateInformation (block);
        return block;
    }
}

// Restores and editor-size stores on one thread, blocks on another and state saves on a third:
// run under ThreadSanitizer this shows the state calls and the audio thread share no data
// without synchronisation.
TEST (Concurrency, RestoresSizeStoresAndSavesWhileBlocksRun)
{
    auto processor = makePreparedProcessor (48000.0, 256, 2, 2);
    processor->editorOpened();

    // The two states differ in every parameter they set, so alternating them with i % 2 makes
    // every restore change values that the audio thread reads.
    const juce::MemoryBlock states[] { stateWith (80.0f, -30.0f, -3.0f), stateWith (2500.0f, -12.0f, 2.0f) };
    std::atomic<bool> outputFinite { true };

    std::thread restorer ([&]
    {
        for (int i = 0; i < 150; ++i)
        {
            const auto& state = states[i % 2];
            processor->setStateInformation (state.getData(), (int) state.getSize());
            processor->setEditorSize (800 + i, 600);
            setParameter (*processor, "global_xover_3", 500.0f + 10.0f * (float) i);
        }
    });

    std::thread saver ([&]
    {
        for (int i = 0; i < 150; ++i)
        {
            juce::MemoryBlock block;
            processor->getStateInformation (block);
            if (processor->hasSavedEditorSize())
            {
                // Every size the restorer stores is 800 or more.
                EXPECT_GE (processor->getSavedEditorSize().width, 800);
            }
        }
    });

    std::thread audio ([&]
    {
        // Four channels, matching the two main and two sidechain inputs prepared above; only the
        // first two are checked as output.
        juce::AudioBuffer<float> block (4, 256);
        juce::MidiBuffer midi;
        const auto noise = makeNoise (4, 256, 0.3f);

        for (int i = 0; i < 400; ++i)
        {
            // processBlock works in place, so the noise is copied in again before each block.
            block.makeCopyOf (noise, true);
            processor->processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                if (! std::isfinite (block.getMagnitude (c, 0, 256)))
                    outputFinite = false;
        }
    });

    restorer.join();
    saver.join();
    audio.join();
    processor->editorClosed();

    EXPECT_TRUE (outputFinite.load());
    EXPECT_EQ (processor->getSavedEditorSize().width, 949);
    EXPECT_TRUE (processor->hasSavedEditorSize());
}
