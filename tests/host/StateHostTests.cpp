// The plug-in's state as a host saves it with a project and restores it into a new instance.
#include "HostedPlugin.h"

namespace
{
    using namespace hosting;

    using HostedState = HostedPluginTest;
}

// Round trip through a host: ten parameters are set by their display text, the state is saved,
// restored into a second instance and saved again. Every value and text must match, and the second
// save must equal the first byte for byte.
TEST_F (HostedState, RestoresEveryValueInAFreshInstanceAndSavesTheSameBytes)
{
    const std::pair<const char*, const char*> changes[] {
        { "band1_source", "Mix" },          { "band2_tone_mode", "On" },      { "band3_threshold", "-15" },
        { "band4_ratio", "-7.25" },         { "band5_attack", "33.3" },       { "band6_key_hp", "250" },
        { "global_xover_3", "1500" },       { "global_xover_curve_2", "Steep (LR8)" },
        { "global_output_mix", "40%" },     { "global_master_trim", "-3.5" },
    };

    for (const auto& [id, text] : changes)
    {
        auto& changed = parameter (id);
        setParameterText (changed, text);
        // A change that left a parameter at its default would let the comparison below pass
        // without proving the value was stored, so each one must move.
        EXPECT_NE (changed.getValue(), changed.getDefaultValue()) << id;
    }

    // The last entry in the host's parameter list is taken as the host bypass and turned on, so
    // that it also has to travel through the saved state.
    auto& hostBypass = *plugin->getParameters().getLast();
    hostBypass.setValueNotifyingHost (1.0f);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    juce::String error;
    const auto restored = loadInstance (error);
    ASSERT_NE (restored, nullptr) << error;
    restored->setStateInformation (saved.getData(), (int) saved.getSize());

    const auto& original = plugin->getParameters();
    const auto& copies = restored->getParameters();
    ASSERT_EQ (copies.size(), original.size());

    // Parameters are compared by index, so both instances must list them in the same order; values
    // must agree within 1e-6 and texts exactly.
    for (int i = 0; i < original.size(); ++i)
    {
        SCOPED_TRACE (original[i]->getName (128));
        EXPECT_NEAR (copies[i]->getValue(), original[i]->getValue(), 1.0e-6f);
        EXPECT_EQ (copies[i]->getText (copies[i]->getValue(), 1024), original[i]->getText (original[i]->getValue(), 1024));
    }

    juce::MemoryBlock savedAgain;
    restored->getStateInformation (savedAgain);
    // Restoring and then saving must reproduce the stored bytes, so a restore may leave nothing
    // that a later save would write differently.
    EXPECT_TRUE (savedAgain == saved);
}

TEST_F (HostedState, ComponentStateIsTheParameterTreeFollowedByTheClientsTail)
{
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    const auto block = componentStateOf (hostState);
    const auto* bytes = static_cast<const char*> (block.getData());

    // "VC2!", the XML length, the XML text and a 0 byte; then JUCE's client appends a 0 int64,
    // its private value tree, that tree's length as int64 and the marker "JUCEPrivateData".
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");

    // The XML length is a little-endian 32-bit count at offset 4. With 1000 bytes of XML, say, the
    // text runs from offset 8, its 0 byte sits at 1008 and the client's tail starts at 1009.
    const auto xmlLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    const juce::String marker ("JUCEPrivateData");
    const auto markerSize = (size_t) marker.length();
    // The 16 covers the two int64 fields around the private tree; "greater" leaves room for a tree
    // of at least one byte.
    ASSERT_GT (block.getSize(), 9 + xmlLength + 16 + markerSize);
    EXPECT_EQ (bytes[8 + xmlLength], 0);

    const auto parameters = juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) xmlLength));
    ASSERT_NE (parameters, nullptr);
    EXPECT_EQ (parameters->getTagName(), "PARAMETERS");
    int paramsWithIdAndValue = 0;
    for (const auto* param : parameters->getChildWithTagNameIterator ("PARAM"))
        paramsWithIdAndValue += param->hasAttribute ("id") && param->hasAttribute ("value") ? 1 : 0;

    // All 151 children must be PARAMs with both an id and a value, and the editor's size must not
    // be kept on the tree.
    EXPECT_EQ (parameters->getNumChildElements(), 151);
    EXPECT_EQ (paramsWithIdAndValue, 151);
    EXPECT_FALSE (parameters->hasAttribute ("editor_width"));
    EXPECT_FALSE (parameters->hasAttribute ("editor_height"));

    const auto tailStart = 9 + xmlLength;
    const auto tailEnd = block.getSize() - markerSize;
    EXPECT_EQ (juce::String (bytes + tailEnd, markerSize), marker);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (bytes + tailStart), 0);

    const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + tailEnd - 8);
    // The tail must be exactly the leading 0, the private tree and its length, with nothing left
    // over before the marker.
    ASSERT_EQ (tailStart + 8 + privateSize + 8, tailEnd);

    const auto privateData = juce::ValueTree::readFromData (bytes + tailStart + 8, privateSize);
    // The private tree is typed with the marker's own name and carries the Bypass property.
    EXPECT_EQ (privateData.getType().toString(), marker);
    EXPECT_TRUE (privateData.hasProperty ("Bypass"));
}
