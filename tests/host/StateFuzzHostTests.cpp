// States as hosts hand them back: from random settings, damaged on disk or in transit, and
// restored from the host's message thread while its audio thread runs.
#include "HostedPlugin.h"

#include <cmath>
#include <thread>

namespace
{
    using namespace hosting;

    void setRandomValues (juce::AudioPluginInstance& plugin, int seed)
    {
        juce::Random random (seed);
        for (auto* parameter : ownParameters (plugin))
            parameter->setValueNotifyingHost (random.nextFloat());
    }

    juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        return state;
    }

    void restoreState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
    {
        plugin.setStateInformation (state.getData(), (int) state.getSize());
    }

    // The plug-in's own block ("VC2!", the XML length, the XML, a 0 byte) and the tail that
    // JUCE's VST3 client appends to it and strips again before the plug-in sees the block.
    std::pair<juce::MemoryBlock, juce::MemoryBlock> splitComponentState (const juce::MemoryBlock& component)
    {
        const auto* bytes = static_cast<const char*> (component.getData());
        const auto ownSize = juce::jmin (component.getSize(), 9 + (size_t) juce::ByteOrder::littleEndianInt (bytes + 4));
        return { juce::MemoryBlock (bytes, ownSize), juce::MemoryBlock (bytes + ownSize, component.getSize() - ownSize) };
    }

    juce::MemoryBlock joined (juce::MemoryBlock first, const juce::MemoryBlock& second)
    {
        first.append (second.getData(), second.getSize());
        return first;
    }

    // Every value a host reads is a finite normalised value.
    ::testing::AssertionResult parametersAreSane (juce::AudioPluginInstance& plugin)
    {
        for (auto* parameter : ownParameters (plugin))
        {
            const auto value = parameter->getValue();
            if (! (value >= 0.0f && value <= 1.0f))
                return ::testing::AssertionFailure() << parameter->getName (64) << " reads " << value;
        }

        return ::testing::AssertionSuccess();
    }

    juce::AudioBuffer<float> makeNoiseBlock (const juce::AudioPluginInstance& plugin, int numSamples, int seed)
    {
        auto audio = makeHostBuffer (plugin, numSamples);
        juce::Random random (seed);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (c, i, 0.1f * (2.0f * random.nextFloat() - 1.0f));
        return audio;
    }

    // Truncated copies, copies with bits flipped anywhere (header included), and random blocks
    // of up to 64 KiB, half of them behind a well-formed header so that the XML parser sees them.
    std::vector<juce::MemoryBlock> makeDamagedBlocks (const juce::MemoryBlock& intact)
    {
        juce::Random random (41);
        std::vector<juce::MemoryBlock> blocks;
        const auto size = (int) intact.getSize();

        std::vector<int> lengths { 0, 1, 4, 8, 9, 10, 17, size / 4, size / 2, size - 2, size - 1 };
        for (int i = 0; i < 20; ++i)
            lengths.push_back (random.nextInt (size));
        for (auto length : lengths)
            blocks.emplace_back (intact.getData(), (size_t) length);

        for (int i = 0; i < 120; ++i)
        {
            auto flipped = intact;
            for (int flips = 1 + random.nextInt (16); flips > 0; --flips)
            {
                const auto bit = random.nextInt (8 * size);
                static_cast<char*> (flipped.getData())[bit / 8] ^= (char) (1 << (bit % 8));
            }
            blocks.push_back (flipped);
        }

        for (int i = 0; i < 24; ++i)
        {
            juce::MemoryBlock noise ((size_t) random.nextInt (64 * 1024 + 1));
            random.fillBitsRandomly (noise.getData(), noise.getSize());

            if (i % 2 == 1 && noise.getSize() > 9)
            {
                auto* bytes = static_cast<char*> (noise.getData());
                std::memcpy (bytes, "VC2!", 4);
                const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) noise.getSize() - 9);
                std::memcpy (bytes + 4, &length, 4);
            }

            blocks.push_back (noise);
        }

        return blocks;
    }

    // JUCE restores a value through its normalised form in single precision. Where the range
    // has a skew and no interval (key filter cut-offs, crossover frequencies), about one value
    // in a hundred comes back a few float steps away, and the next save writes it so.
    bool isSkewedWithoutInterval (const juce::String& id)
    {
        return id.endsWith ("_key_hp") || id.endsWith ("_key_lp")
               || (id.startsWith ("global_xover_") && id.fromLastOccurrenceOf ("_", false, false).containsOnly ("0123456789"));
    }

    // Two component states hold the same values: byte for byte, apart from that rounding.
    ::testing::AssertionResult holdTheSameState (const juce::MemoryBlock& expected, const juce::MemoryBlock& actual)
    {
        if (actual == expected)
            return ::testing::AssertionSuccess();

        const auto [expectedOwn, expectedTail] = splitComponentState (expected);
        const auto [actualOwn, actualTail] = splitComponentState (actual);
        if (! (actualTail == expectedTail))
            return ::testing::AssertionFailure() << "the client's tails differ";

        const auto a = juce::AudioProcessor::getXmlFromBinary (expectedOwn.getData(), (int) expectedOwn.getSize());
        const auto b = juce::AudioProcessor::getXmlFromBinary (actualOwn.getData(), (int) actualOwn.getSize());
        if (a == nullptr || b == nullptr || ! a->hasTagName (b->getTagName()) || a->getNumChildElements() != b->getNumChildElements()
            || a->getNumAttributes() != b->getNumAttributes())
            return ::testing::AssertionFailure() << "the parameter trees differ in form";

        for (int i = 0; i < a->getNumChildElements(); ++i)
        {
            const auto* x = a->getChildElement (i);
            const auto* y = b->getChildElement (i);
            const auto id = x->getStringAttribute ("id");
            const auto u = x->getStringAttribute ("value");
            const auto v = y->getStringAttribute ("value");

            if (y->getStringAttribute ("id") != id)
                return ::testing::AssertionFailure() << "parameter " << i << " is " << y->getStringAttribute ("id") << ", not " << id;

            if (u != v && ! (isSkewedWithoutInterval (id) && std::abs (u.getDoubleValue() - v.getDoubleValue()) <= 1.0e-6 * std::abs (u.getDoubleValue())))
                return ::testing::AssertionFailure() << id << " is " << v << ", not " << u;
        }

        return ::testing::AssertionSuccess();
    }

    using HostedStateFuzz = HostedPluginTest;
}

TEST_F (HostedStateFuzz, RandomSettingsRestoreExactlyInAFreshInstanceAndSaveTheSameBlock)
{
    for (int seed = 1; seed <= 3; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        setRandomValues (*plugin, seed);
        const auto saved = saveState (*plugin);

        juce::String error;
        const auto restored = loadInstance (error);
        ASSERT_NE (restored, nullptr) << error;
        restoreState (*restored, saved);

        EXPECT_TRUE (parametersAreSane (*restored));
        EXPECT_TRUE (holdTheSameState (componentStateOf (saved), componentStateOf (saveState (*restored))));
    }
}

TEST_F (HostedStateFuzz, DamagedBlocksAreRefusedOrRestoredAndLeaveThePluginWorking)
{
    ASSERT_TRUE (setLayout (*plugin, 2, 2));
    setRandomValues (*plugin, 7);
    const auto intactState = saveState (*plugin);
    const auto [intact, clientTail] = splitComponentState (componentStateOf (intactState));
    ASSERT_GT (intact.getSize(), 9u);

    // A host state built around a component block hands the plug-in exactly that block.
    juce::String error;
    const auto fresh = loadInstance (error);
    ASSERT_NE (fresh, nullptr) << error;
    ASSERT_TRUE (setLayout (*fresh, 2, 2));
    restoreState (*fresh, hostStateWith (joined (intact, clientTail)));
    ASSERT_TRUE (holdTheSameState (componentStateOf (intactState), componentStateOf (saveState (*fresh))));

    plugin->prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;
    int blockIndex = 0;

    for (const auto& damaged : makeDamagedBlocks (intact))
    {
        SCOPED_TRACE ("damaged block " + std::to_string (blockIndex) + " of " + std::to_string (damaged.getSize()) + " bytes");
        // The client's tail stays intact, so that the plug-in receives exactly the damaged block
        // (JUCE's client trusts the length in its tail).
        restoreState (*plugin, hostStateWith (joined (damaged, clientTail)));
        ASSERT_TRUE (parametersAreSane (*plugin));

        auto audio = makeNoiseBlock (*plugin, 256, blockIndex++);
        plugin->processBlock (audio, midi);
        ASSERT_TRUE (scanSamples (audio, 2).allFinite);
    }

    // Back on the intact state, the instance sounds exactly like a fresh one given that state.
    restoreState (*plugin, intactState);
    plugin->releaseResources();
    plugin->prepareToPlay (48000.0, 256);

    fresh->prepareToPlay (48000.0, 256);

    auto audio = makeNoiseBlock (*plugin, 4316 + 4096, 99);
    auto expected = makeNoiseBlock (*fresh, 4316 + 4096, 99);
    processInBlocks (*plugin, audio, { 256 });
    processInBlocks (*fresh, expected, { 256 });
    fresh->releaseResources();

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_NEAR (audio.getSample (c, i), expected.getSample (c, i), 1.0e-6f) << "channel " << c << ", sample " << i;
}

TEST_F (HostedStateFuzz, ADamagedLengthInTheClientsTailReadsNothingOutsideTheBlock)
{
    setRandomValues (*plugin, 5);
    const auto component = componentStateOf (saveState (*plugin));

    juce::String error;
    const auto restored = loadInstance (error);
    ASSERT_NE (restored, nullptr) << error;
    const auto defaults = saveState (*restored);
    restored->prepareToPlay (48000.0, 256);

    // The tail ends with the private data's length (int64) and the 15-byte marker, with a zero
    // (int64) in front of the data.
    const auto blockSize = (juce::uint64) component.getSize();
    const auto lengthOffset = blockSize - 15 - 8;
    const std::pair<const char*, juce::uint64> lengths[] {
        { "zero", 0 },
        { "one too long for the zero in front", blockSize - 15 - 16 + 1 },
        { "one past the block", blockSize - 15 - 8 + 1 },
        { "huge", 0x7fffffff },
        { "all bits set", ~(juce::uint64) 0 },
    };

    juce::MidiBuffer midi;

    for (const auto& [name, length] : lengths)
    {
        SCOPED_TRACE (name);
        restoreState (*restored, defaults);

        auto damaged = component;
        const auto field = juce::ByteOrder::swapIfBigEndian (length);
        std::memcpy (static_cast<char*> (damaged.getData()) + lengthOffset, &field, sizeof (field));
        restoreState (*restored, hostStateWith (damaged));

        // The plug-in's own block is read whole, and the host goes on.
        EXPECT_TRUE (holdTheSameState (component, componentStateOf (saveState (*restored))));

        auto audio = makeNoiseBlock (*restored, 256, 1);
        restored->processBlock (audio, midi);
        EXPECT_TRUE (scanSamples (audio, 2).allFinite);
    }

    restored->releaseResources();
}

TEST_F (HostedStateFuzz, ValuesThatAreNotNumbersLeaveTheParametersAsTheyWere)
{
    setRandomValues (*plugin, 3);
    const auto component = componentStateOf (saveState (*plugin));
    const auto [intact, clientTail] = splitComponentState (component);

    auto xml = juce::AudioProcessor::getXmlFromBinary (intact.getData(), (int) intact.getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* param : xml->getChildIterator())
        param->setAttribute ("value", "nan");

    juce::MemoryBlock damaged;
    juce::AudioProcessor::copyXmlToBinary (*xml, damaged);

    restoreState (*plugin, hostStateWith (joined (damaged, clientTail)));
    EXPECT_TRUE (componentStateOf (saveState (*plugin)) == component);

    plugin->prepareToPlay (48000.0, 512);
    auto audio = makeNoiseBlock (*plugin, 8192, 1);
    processInBlocks (*plugin, audio, { 512 });
    EXPECT_TRUE (scanSamples (audio, 2).allFinite);
}

TEST_F (HostedStateFuzz, RestoresFromTheMessageThreadWhileTheAudioThreadRuns)
{
    ASSERT_TRUE (setLayout (*plugin, 2, 2));
    const juce::MemoryBlock states[] { (setRandomValues (*plugin, 11), saveState (*plugin)),
                                       (setRandomValues (*plugin, 12), saveState (*plugin)) };
    plugin->prepareToPlay (48000.0, 256);

    std::atomic<bool> audioDone { false };
    std::atomic<bool> outputFinite { true };

    std::thread audioThread ([&]
    {
        juce::MidiBuffer midi;
        for (int n = 0; n < 600; ++n)
        {
            auto audio = makeNoiseBlock (*plugin, 256, n);
            plugin->processBlock (audio, midi);
            if (! scanSamples (audio, 2).allFinite)
                outputFinite = false;
        }
        audioDone = true;
    });

    // This test's thread is the host's message thread, where JUCE's host restores states.
    int restores = 0;
    while (! audioDone)
        restoreState (*plugin, states[restores++ % 2]);

    audioThread.join();
    EXPECT_TRUE (outputFinite);
    EXPECT_GT (restores, 1);

    // The last restore, made while blocks ran, took effect whole.
    EXPECT_TRUE (componentStateOf (saveState (*plugin)) == componentStateOf (states[(restores - 1) % 2]));
}
