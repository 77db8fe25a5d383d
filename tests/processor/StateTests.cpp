/*
 * Checks the processor's saved state: a 4-byte tag, a little-endian 32-bit text length,
 * single-line UTF-8 XML rooted at PARAMETERS with one PARAM child per parameter and optional
 * editor_width and editor_height attributes, then a trailing zero byte. The helpers save and
 * restore through the processor and encode and decode the framing by hand, so tests can edit or
 * corrupt the XML in between. Round trips must return every value, the editor size and identical
 * bytes; rejected blocks must change nothing; a restored size takes each positive dimension on its
 * own.
 */
#include <ProcessorHarness.h>

#include <gtest/gtest.h>

namespace
{
    juce::MemoryBlock saveState (OstravelleAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restoreState (OstravelleAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    juce::MemoryBlock encode (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    std::unique_ptr<juce::XmlElement> decode (const juce::MemoryBlock& block)
    {
        const auto* bytes = static_cast<const char*> (block.getData());
        // Skips the 8 header bytes and drops the final zero, so the text is size − 9 bytes; the
        // header is not checked, and it is used here only on blocks from a valid save.
        return juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9));
    }

    // Moves every parameter away from its default, each to a value of its own.
    void changeEveryParameter (OstravelleAudioProcessor& processor)
    {
        const float candidates[] { 0.93f, 0.07f, 0.61f, 0.29f, 0.77f };
        const auto defaults = storedValues (processor);
        auto& state = processor.getValueTreeState();
        size_t index = 0;

        for (auto* parameter : processor.getParameters())
        {
            // Every parameter is cast as one with an ID; its raw value is compared with the
            // default at the same position.
            const auto& id = static_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
            // Candidates are tried from position index % 5 onward, at most five, until the stored
            // value leaves its default, so neighbouring parameters get different values and a
            // candidate that leaves the default in place is followed by the next.
            for (size_t attempt = 0; attempt < 5 && state.getRawParameterValue (id)->load() == defaults[index]; ++attempt)
                parameter->setValueNotifyingHost (candidates[(index + attempt) % 5]);
            ++index;
        }
    }

    bool hasSizeAttributes (const juce::XmlElement& xml)
    {
        return xml.hasAttribute ("editor_width") || xml.hasAttribute ("editor_height");
    }
}

TEST (StateBlock, LayoutIsBinaryXmlOfTheParameterTree)
{
    OstravelleAudioProcessor processor;
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const auto size = block.getSize();

    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    const auto length = (uint32_t) bytes[4] | ((uint32_t) bytes[5] << 8) | ((uint32_t) bytes[6] << 16) | ((uint32_t) bytes[7] << 24);
    // The length excludes the 8 header bytes and the trailing zero, so a block of n bytes stores n
    // − 9.
    EXPECT_EQ (length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes) + 8, length);
    EXPECT_EQ (text.find ('\n'), std::string::npos) << "single-line text";
    EXPECT_EQ (text.find ('\0'), std::string::npos);

    const auto xml = decode (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    // A fresh processor has no saved editor size, so neither attribute is written.
    EXPECT_FALSE (hasSizeAttributes (*xml));

    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("value"));
        ids.add (child->getStringAttribute ("id"));
    }

    // One child per parameter, 151 in all, and every processor parameter ID must be among them.
    EXPECT_EQ (ids.size(), 151);
    for (auto* parameter : processor.getParameters())
        EXPECT_TRUE (ids.contains (static_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID));
}

TEST (StateBlock, RoundTripRestoresEveryValueAndTheSize)
{
    OstravelleAudioProcessor source;
    changeEveryParameter (source);
    source.setEditorSize (1000, 600);

    OstravelleAudioProcessor fresh;
    const auto sourceValues = storedValues (source);
    const auto defaults = storedValues (fresh);
    ASSERT_EQ (sourceValues.size(), 151u);
    for (size_t i = 0; i < sourceValues.size(); ++i)
        ASSERT_NE (sourceValues[i], defaults[i]) << "parameter " << i << " kept its default";

    const auto block = saveState (source);
    const auto xml = decode (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("editor_width"), 1000);
    EXPECT_EQ (xml->getIntAttribute ("editor_height"), 600);

    // The target is prepared and has processed a block, so the restore lands on a running
    // processor.
    auto target = makePreparedProcessor (48000.0, 256);
    processInBlocks (*target, makeNoise (2, 256, 0.1f), 256);
    restoreState (*target, block);

    EXPECT_EQ (storedValues (*target), sourceValues);
    EXPECT_TRUE (target->hasSavedEditorSize());
    EXPECT_EQ (target->getSavedEditorSize().width, 1000);
    EXPECT_EQ (target->getSavedEditorSize().height, 600);
    // Saving again gives identical bytes, size attributes included.
    EXPECT_EQ (saveState (*target), block);

    // The crossovers follow the restored parameters by the next block.
    processInBlocks (*target, makeNoise (2, 256, 0.1f), 256);
    // Exact equality: after one more block the crossover targets and the probe's sorted
    // frequencies hold the very values getSortedCrossovers returns.
    const auto sorted = target->getSortedCrossovers();
    ProcessorProbe probe (*target);
    for (size_t k = 0; k < sorted.size(); ++k)
    {
        EXPECT_EQ (probe.sortedCrossoverFreq()[k], sorted[k].frequency) << k;
        EXPECT_EQ (probe.crossover().getTargetFrequencies()[k], sorted[k].frequency) << k;
        EXPECT_EQ (probe.crossover().getTargetWidths()[k], sorted[k].width) << k;
    }
}

namespace
{
    struct RejectedCase
    {
        const char* name;
        // Receives a valid save from a processor whose every parameter and editor size differ, so
        // any partial acceptance of the bad block would show.
        std::function<juce::MemoryBlock (const juce::MemoryBlock& valid)> corrupt;
    };

    class RejectedBlock : public ::testing::TestWithParam<RejectedCase> {};
}

TEST_P (RejectedBlock, ChangesNothing)
{
    OstravelleAudioProcessor other;
    changeEveryParameter (other);
    other.setEditorSize (1200, 700);
    const auto foreign = GetParam().corrupt (saveState (other));

    OstravelleAudioProcessor processor;
    setParameter (processor, "band1_threshold", -30.0f);
    processor.setEditorSize (1000, 600);
    const auto before = saveState (processor);

    processor.setStateInformation (foreign.getData(), (int) foreign.getSize());

    // Byte equality of a fresh save covers all 151 values and both size attributes at once.
    EXPECT_EQ (saveState (processor), before);
    EXPECT_EQ (getParameter (processor, "band1_threshold"), -30.0f);
    EXPECT_EQ (processor.getSavedEditorSize().width, 1000);
    EXPECT_EQ (processor.getSavedEditorSize().height, 600);
    EXPECT_TRUE (processor.hasSavedEditorSize());
}

INSTANTIATE_TEST_SUITE_P (
    StateBlock, RejectedBlock,
    ::testing::Values (
        RejectedCase { "Empty", [] (const juce::MemoryBlock&) { return juce::MemoryBlock(); } },
        RejectedCase { "EightBytes", [] (const juce::MemoryBlock& valid) { return juce::MemoryBlock (valid.getData(), 8); } },
        RejectedCase { "OtherMagic", [] (const juce::MemoryBlock& valid)
                       {
                           auto block = valid;
                           // Changes one byte of the tag.
                           static_cast<char*> (block.getData())[2] = '3';
                           return block;
                       } },
        RejectedCase { "ZeroLength", [] (const juce::MemoryBlock& valid)
                       {
                           auto block = valid;
                           // Zeroes the length field while the text stays behind it.
                           for (size_t i = 4; i < 8; ++i)
                               static_cast<char*> (block.getData())[i] = 0;
                           return block;
                       } },
        RejectedCase { "OtherRoot", [] (const juce::MemoryBlock& valid)
                       {
                           // Framing and XML stay valid; only the root tag differs.
                           auto xml = decode (valid);
                           xml->setTagName ("PRESETS");
                           return encode (*xml);
                       } },
        RejectedCase { "NotXml", [] (const juce::MemoryBlock&)
                       {
                           // The framing holds, 4 + 4 + 9 + 1 = 18 bytes with a length of 9, but
                           // the nine text bytes stop inside the root tag, so they do not parse.
                           juce::MemoryBlock block;
                           juce::MemoryOutputStream out (block, false);
                           out.writeInt (0x21324356);
                           out.writeInt (9);
                           out.write ("<PARAMETE", 9);
                           out.writeByte (0);
                           return block;
                       } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (StateBlock, RootTagIsComparedWithoutLetterCase)
{
    OstravelleAudioProcessor source;
    changeEveryParameter (source);
    source.setEditorSize (1100, 650);

    auto xml = decode (saveState (source));
    // Only the case of the tag differs, and values and size must still be taken over.
    xml->setTagName ("parameters");

    OstravelleAudioProcessor processor;
    restoreState (processor, encode (*xml));

    EXPECT_EQ (storedValues (processor), storedValues (source));
    EXPECT_EQ (processor.getSavedEditorSize().width, 1100);
    EXPECT_EQ (processor.getSavedEditorSize().height, 650);
}

TEST (EditorSize, FreshProcessorHoldsTheDefaultAndNoSavedSize)
{
    OstravelleAudioProcessor processor;
    // Before any setEditorSize the getter returns 900 × 560 and the flag is false.
    EXPECT_FALSE (processor.hasSavedEditorSize());
    EXPECT_EQ (processor.getSavedEditorSize().width, 900);
    EXPECT_EQ (processor.getSavedEditorSize().height, 560);
}

TEST (EditorSize, StoreKeepsEvenNonPositiveValues)
{
    OstravelleAudioProcessor processor;
    // setEditorSize stores the values unchecked and marks the size saved, and the save writes them
    // as given.
    processor.setEditorSize (0, -5);

    EXPECT_TRUE (processor.hasSavedEditorSize());
    EXPECT_EQ (processor.getSavedEditorSize().width, 0);
    EXPECT_EQ (processor.getSavedEditorSize().height, -5);

    const auto block = saveState (processor);
    const auto xml = decode (block);
    EXPECT_EQ (xml->getStringAttribute ("editor_width"), "0");
    EXPECT_EQ (xml->getStringAttribute ("editor_height"), "-5");

    // Restored elsewhere, these values leave the size as it was.
    OstravelleAudioProcessor other;
    other.setEditorSize (1100, 650);
    // A non-positive dimension in a restored block is ignored, and the flag set earlier by
    // setEditorSize stays true.
    restoreState (other, block);
    EXPECT_EQ (other.getSavedEditorSize().width, 1100);
    EXPECT_EQ (other.getSavedEditorSize().height, 650);
    EXPECT_TRUE (other.hasSavedEditorSize());
}

namespace
{
    struct SizeCase
    {
        const char* name;
        const char* width;    // attribute text, nullptr when absent
        const char* height;
        int expectedWidth, expectedHeight;
        // In these cases expectedSaved is true exactly when both attributes are present, whether
        // or not their values are taken: OnlyWidth takes 1300 yet clears the flag.
        bool expectedSaved;
    };

    class RestoredSize : public ::testing::TestWithParam<SizeCase> {};
}

// Restores over a processor that had stored 1000 x 600.
TEST_P (RestoredSize, TakesEachPositiveDimensionOnItsOwn)
{
    const auto& c = GetParam();
    OstravelleAudioProcessor processor;
    processor.setEditorSize (1000, 600);

    auto xml = decode (saveState (processor));
    // Both attributes are removed before setting only those the case names, so an absent one is
    // really absent.
    xml->removeAttribute ("editor_width");
    xml->removeAttribute ("editor_height");
    if (c.width != nullptr)
        xml->setAttribute ("editor_width", c.width);
    if (c.height != nullptr)
        xml->setAttribute ("editor_height", c.height);

    restoreState (processor, encode (*xml));

    // Each dimension is taken only when its text reads as a positive number: ZeroWidth keeps 1000
    // but takes 700, and "wide" keeps 1000 while 1024 is taken.
    EXPECT_EQ (processor.getSavedEditorSize().width, c.expectedWidth);
    EXPECT_EQ (processor.getSavedEditorSize().height, c.expectedHeight);
    EXPECT_EQ (processor.hasSavedEditorSize(), c.expectedSaved);

    const auto saved = decode (saveState (processor));
    // A later save writes each size attribute exactly when the restored block had it, even though
    // OnlyWidth still holds height 600.
    EXPECT_EQ (saved->hasAttribute ("editor_width"), c.width != nullptr);
    EXPECT_EQ (saved->hasAttribute ("editor_height"), c.height != nullptr);
}

INSTANTIATE_TEST_SUITE_P (
    EditorSize, RestoredSize,
    ::testing::Values (SizeCase { "BothPositive", "1200", "800", 1200, 800, true },
                       SizeCase { "ZeroWidth", "0", "700", 1000, 700, true },
                       SizeCase { "ZeroAndNegative", "0", "-5", 1000, 600, true },
                       SizeCase { "NotANumber", "wide", "1024", 1000, 1024, true },
                       SizeCase { "OnlyWidth", "1300", nullptr, 1300, 600, false },
                       SizeCase { "Missing", nullptr, nullptr, 1000, 600, false }),
    [] (const auto& info) { return std::string (info.param.name); });
