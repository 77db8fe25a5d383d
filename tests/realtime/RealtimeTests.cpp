// Proves that the audio thread neither allocates nor takes a mutex once prepared. This program
// replaces malloc and pthread_mutex_lock with counting versions, so it has a binary of its own.

#include <ProcessorHarness.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <thread>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{
    thread_local bool counting = false;
    std::atomic<int> allocations { 0 };
    std::atomic<int> mutexLocks { 0 };

    using MutexLock = int (*) (pthread_mutex_t*);

    MutexLock realMutexLock()
    {
        static const auto real = reinterpret_cast<MutexLock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        return real;
    }

    void countAllocation() noexcept
    {
        if (counting)
            ++allocations;
    }
}

extern "C" void* malloc (size_t size)                { countAllocation(); return __libc_malloc (size); }
extern "C" void* calloc (size_t count, size_t size)  { countAllocation(); return __libc_calloc (count, size); }
extern "C" void* realloc (void* p, size_t size)      { countAllocation(); return __libc_realloc (p, size); }
extern "C" void free (void* p)                       { __libc_free (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (counting)
        ++mutexLocks;
    return realMutexLock() (mutex);
}

namespace
{
    struct CountedBlocks
    {
        int allocations = 0;
        int mutexLocks = 0;
    };

    // Processes one block, as the host's bypass asks, with counting switched on for this
    // thread only.
    void processCounted (OstravelleAudioProcessor& processor, juce::AudioBuffer<float>& block, bool bypassed = false)
    {
        juce::MidiBuffer midi;
        counting = true;
        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
        counting = false;
    }

    // Random values for every parameter, and now and then a sweep of all crossovers.
    void randomiseParameters (OstravelleAudioProcessor& processor, juce::Random& random)
    {
        for (auto* parameter : processor.getParameters())
            if (random.nextInt (4) == 0)
                parameter->setValueNotifyingHost (random.nextFloat());
    }

    void sweepCrossovers (OstravelleAudioProcessor& processor, int step)
    {
        for (int n = 1; n <= 5; ++n)
            setParameter (processor, "global_xover_" + juce::String (n),
                          100.0f * (float) n + 900.0f * (float) ((step * n) % 17));
    }

    // With hostBypass, the host's bypass switches on and off every few blocks.
    CountedBlocks runAutomatedBlocks (OstravelleAudioProcessor& processor, int maxBlock, int numBlocks, int seed,
                                      bool hostBypass)
    {
        juce::Random random (seed);
        const auto channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (channels, 2 * maxBlock);
        const auto noise = makeNoise (channels, 2 * maxBlock, 0.5f, seed);

        allocations = 0;
        mutexLocks = 0;

        for (int i = 0; i < numBlocks; ++i)
        {
            randomiseParameters (processor, random);
            sweepCrossovers (processor, i);

            // Mostly within the prepared size; every tenth block is longer than announced.
            const auto length = i % 10 == 9 ? maxBlock + 1 + random.nextInt (maxBlock) : 1 + random.nextInt (maxBlock);
            block.setSize (channels, length, false, false, true);
            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, noise, c, 0, length);

            processCounted (processor, block, hostBypass && (i / 3) % 2 == 1);
        }

        return { allocations.load(), mutexLocks.load() };
    }

    struct RealtimeCase
    {
        const char* name;
        double sampleRate;
        int maxBlock, mainChannels, sidechainChannels;
        bool editorOpen;
        bool hostBypass = false;
    };

    class ProcessBlockRealtime : public ::testing::TestWithParam<RealtimeCase> {};
}

TEST_P (ProcessBlockRealtime, NeitherAllocatesNorLocksAfterTheFirstBlock)
{
    realMutexLock();   // resolve the real function before anything is counted

    const auto& c = GetParam();
    auto processor = makePreparedProcessor (c.sampleRate, c.maxBlock, c.mainChannels, c.sidechainChannels);
    if (c.editorOpen)
        processor->editorOpened();

    for (auto* id : { "band2_tone_mode", "band5_tone_mode" })
        setParameter (*processor, id, 1.0f);

    // A short first block: every later, longer block within the prepared size must still find
    // its memory in place.
    const auto channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
    auto first = makeNoise (channels, c.maxBlock / 8, 0.5f);
    juce::MidiBuffer midi;
    processor->processBlock (first, midi);

    const auto counted = runAutomatedBlocks (*processor, c.maxBlock, 300, 7, c.hostBypass);
    EXPECT_EQ (counted.allocations, 0);
    EXPECT_EQ (counted.mutexLocks, 0);

    // Prepared again for another rate and block size: again nothing after the first block.
    processor->prepareToPlay (c.sampleRate * 2.0, c.maxBlock / 2);
    auto again = makeNoise (channels, c.maxBlock / 2, 0.5f);
    processor->processBlock (again, midi);

    const auto countedAgain = runAutomatedBlocks (*processor, c.maxBlock / 2, 100, 11, c.hostBypass);
    EXPECT_EQ (countedAgain.allocations, 0);
    EXPECT_EQ (countedAgain.mutexLocks, 0);

    if (c.editorOpen)
        processor->editorClosed();
}

INSTANTIATE_TEST_SUITE_P (Layouts, ProcessBlockRealtime,
                          ::testing::Values (RealtimeCase { "StereoSidechainEditorOpen", 48000.0, 512, 2, 2, true },
                                             RealtimeCase { "StereoNoSidechain", 44100.0, 256, 2, 0, false },
                                             RealtimeCase { "MonoMonoSidechain", 48000.0, 1024, 1, 1, true },
                                             RealtimeCase { "StereoSidechainEditorOpenHostBypass", 48000.0, 512, 2, 2, true, true },
                                             RealtimeCase { "MonoNoSidechainHostBypass", 96000.0, 8192, 1, 0, false, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ProcessBlockRealtimeAfterLayoutChange, NeitherAllocatesNorLocksWithBadInputAndListenToggles)
{
    realMutexLock();

    // A host switches the main input to mono and the sidechain to mono between two runs.
    auto processor = makePreparedProcessor (48000.0, 512, 2, 2);
    auto first = makeNoise (4, 512, 0.5f);
    juce::MidiBuffer midi;
    processor->processBlock (first, midi);
    processor->releaseResources();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (layout));
    processor->prepareToPlay (44100.0, 256);

    for (auto* id : { "band1_source", "band3_source" })
        setParameter (*processor, id, 1.0f);
    setParameter (*processor, "band4_tone_mode", 1.0f);

    auto block = makeNoise (2, 256, 0.5f);
    processor->processBlock (block, midi);

    // Bad samples on both inputs, and listen and solo switched on and off.
    allocations = 0;
    mutexLocks = 0;
    const auto noise = makeNoise (2, 256, 0.5f, 3);
    for (int i = 0; i < 200; ++i)
    {
        setParameter (*processor, "band2_listen", (float) ((i / 7) % 2));
        setParameter (*processor, "band5_solo", (float) ((i / 11) % 2));

        block.makeCopyOf (noise, true);
        if (i % 5 == 0)
            for (int n = 0; n < 256; n += 9)
                block.setSample (n % 2, n, n % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity());

        processCounted (*processor, block);
    }

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (mutexLocks.load(), 0);
}

TEST (ProcessBlockRealtimeWithEditors, NeitherAllocatesNorLocksWhileWindowsOpenAndCloseAndStatesRestore)
{
    realMutexLock();

    // The message thread opens, paints and closes the window and saves and restores the state,
    // while the audio thread keeps processing with counting on.
    auto processor = makePreparedProcessor (48000.0, 256, 2, 2);
    for (auto* id : { "band2_tone_mode", "band4_listen" })
        setParameter (*processor, id, 1.0f);

    const auto noise = makeNoise (4, 256, 0.5f, 5);
    auto block = noise;
    juce::MidiBuffer midi;
    processor->processBlock (block, midi);

    allocations = 0;
    mutexLocks = 0;
    std::atomic<bool> running { true };
    std::atomic<bool> allFinite { true };
    std::atomic<int> blocksProcessed { 0 };

    std::thread audio ([&]
    {
        while (running)
        {
            block.makeCopyOf (noise, true);
            processCounted (*processor, block);
            ++blocksProcessed;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    if (! std::isfinite (block.getSample (c, i)))
                        allFinite = false;
        }
    });

    for (int cycle = 0; cycle < 100; ++cycle)
    {
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor->createEditor());
        editor->setSize (1000 + cycle, 600);
        editor->createComponentSnapshot (editor->getLocalBounds());

        juce::MemoryBlock state;
        processor->getStateInformation (state);
        processor->setStateInformation (state.getData(), (int) state.getSize());
    }

    running = false;
    audio.join();

    EXPECT_GT (blocksProcessed.load(), 100);
    EXPECT_TRUE (allFinite.load());
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (mutexLocks.load(), 0);
}

TEST (CountingHooks, SeeTheBuffersGrowAfterRelease)
{
    // A released processor has given its buffers back, so its next block must allocate: this
    // shows that the counters see what processBlock does.
    auto processor = makePreparedProcessor (48000.0, 256);
    processor->releaseResources();

    auto block = makeNoise (2, 256, 0.5f);
    allocations = 0;
    processCounted (*processor, block);
    EXPECT_GT (allocations.load(), 0);
}

TEST (CountingHooks, SeeAnAllocationAndALock)
{
    realMutexLock();
    allocations = 0;
    mutexLocks = 0;

    std::mutex mutex;
    counting = true;
    auto* block = std::malloc (64);
    mutex.lock();
    counting = false;
    mutex.unlock();
    std::free (block);

    EXPECT_EQ (allocations.load(), 1);
    EXPECT_EQ (mutexLocks.load(), 1);
}
