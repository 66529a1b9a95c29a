/*
 * Pins down the stored form of a ModulationSettings record and the conversion that reads it back.
 * One record goes to a ValueTree and returns, directly and through XML text, while a table of
 * hand-written XML elements covers older layouts, missing properties and unusable numbers. Both
 * routes end in fromValueTree and a comparison of whole records, so a field that changes unasked
 * fails a case just as one that is read wrongly does.
 */
#include <gtest/gtest.h>

#include "modulation/ModulationSettings.h"

using zu::modulation::ModulationSettings;

namespace
{
// 0.25 and 0.125 are exact in binary but 0.7 and 0.33 are not, so the round trip also shows
// whether decimal text brings back the same float.
ModulationSettings unusualRecord()
{
    ModulationSettings s;
    s.lfoEnabled = true;
    s.envEnabled = true;
    s.lfoDepth = 0.25f;
    s.lfoCombineMode = 3;
    s.envCombineMode = 4;
    s.enabled = true;
    s.sourceType = 2;
    s.depth = 0.125f;
    s.smoothing = 0.7f;
    s.waveform = 8;
    s.rate = 0.33f;
    s.noteValueIndex = 12;
    s.tempoSync = true;
    s.phase = 0.6f;
    s.chaosAmount = 0.9f;
    s.perlinOctaves = 0.1f;
    s.perlinOffset = 17.0f;
    s.envAttackMs = 3.5f;
    s.envReleaseMs = 420.0f;
    s.envThreshold = 0.2f;
    s.envAmount = 6.5f;
    s.envSource = 1;
    s.envInvert = true;
    s.randomMode = 3;
    s.randomRate = 0.8f;
    s.randomSmoothness = 0.1f;
    return s;
}

// Attributes parsed from XML reach the tree as strings, so the reader has to convert text to
// numbers and flags. Text that does not parse gives an invalid tree, which reads as the defaults;
// a typing error in a case's XML therefore looks like missing properties.
juce::ValueTree treeFromXml (const juce::String& text)
{
    auto xml = juce::parseXML (text);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}
} // namespace

TEST (ModulationSettings, StoredFormHasTheTwentySixPropertiesInOrderWithTheirTypes)
{
    const auto tree = unusualRecord().toValueTree();
    EXPECT_EQ (tree.getType().toString(), "ModulationSettings");

    const juce::StringArray names { "lfoEnabled", "envEnabled", "lfoDepth", "lfoCombineMode", "envCombineMode", "enabled", "sourceType", "depth", "smoothing", "waveform", "rate", "noteValueIndex", "tempoSync", "phase", "chaosAmount", "perlinOctaves", "perlinOffset", "envAttackMs", "envReleaseMs", "envThreshold", "envAmount", "envSource", "envInvert", "randomMode", "randomRate", "randomSmoothness" };
    // Stops the test on a wrong count, so the loop never asks for a property past the end.
    ASSERT_EQ (tree.getNumProperties(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), names[i]) << i;

    // A juce::var has no float type: a float is held as a double, and 0.25 widens without
    // rounding, so it can be compared exactly.
    EXPECT_TRUE (tree["lfoEnabled"].isBool());
    EXPECT_TRUE (tree["waveform"].isInt());
    EXPECT_TRUE (tree["lfoDepth"].isDouble());
    EXPECT_EQ ((double) tree["lfoDepth"], 0.25);
}

TEST (ModulationSettings, ReadsBackWhatItWroteDirectlyAndThroughXmlText)
{
    const auto original = unusualRecord();
    EXPECT_EQ (ModulationSettings::fromValueTree (original.toValueTree()), original);

    const auto text = original.toValueTree().createXml()->toString();
    EXPECT_EQ (ModulationSettings::fromValueTree (treeFromXml (text)), original);

    EXPECT_EQ (ModulationSettings::fromValueTree (ModulationSettings().toValueTree()), ModulationSettings());
}

TEST (ModulationSettings, EmptyOrForeignTreesGiveTheDefaults)
{
    EXPECT_EQ (ModulationSettings::fromValueTree ({}), ModulationSettings());
    EXPECT_EQ (ModulationSettings::fromValueTree (juce::ValueTree ("Other")), ModulationSettings());
    // The table below reads elements named S, so the type name alone does not make a tree foreign;
    // what counts here is that no property is one the record knows.
    juce::ValueTree foreign ("Other");
    foreign.setProperty ("colour", "red", nullptr);
    EXPECT_EQ (ModulationSettings::fromValueTree (foreign), ModulationSettings());
}

// Each case: stored attributes (as XML restores them, text), then the fields that must differ
// from the defaults afterwards.
struct ConversionCase
{
    const char* name;
    const char* xml;
    // Edits a record that starts with the defaults, so an empty body means that the stored text
    // changes nothing.
    std::function<void (ModulationSettings&)> expected;
};

class ModulationSettingsConversion : public ::testing::TestWithParam<ConversionCase>
{
};

TEST_P (ModulationSettingsConversion, ReadsAsExpected)
{
    ModulationSettings expected;
    GetParam().expected (expected);
    EXPECT_EQ (ModulationSettings::fromValueTree (treeFromXml (GetParam().xml)), expected);
}

// The older cases carry neither lfoEnabled nor envEnabled; there enabled switches the record on
// and sourceType picks the LFO for 0, the envelope for 1 and a random waveform for 2. A rateHz is
// divided by 20 and clamped to 0..1: 5 gives 0.25, 4 gives 0.2, and 30 would give 1.5 but becomes
// 1.
INSTANTIATE_TEST_SUITE_P (
    Table,
    ModulationSettingsConversion,
    ::testing::Values (
        ConversionCase { "olderLfo", R"(<S enabled="1" sourceType="0" depth="0.3" waveform="2" rateHz="5"/>)", [] (auto& s)
                         { s.enabled = true; s.depth = 0.3f; s.lfoEnabled = true; s.lfoDepth = 0.3f; s.waveform = 2; s.rate = 0.25f; } },
        ConversionCase { "olderEnvelopeFromPlayer", R"(<S enabled="1" sourceType="1" depth="0.5" envSourcePre="0"/>)", [] (auto& s)
                         { s.enabled = true; s.sourceType = 1; s.envEnabled = true; s.envAmount = 4.5f; s.envSource = 1; } },
        ConversionCase { "olderRandomChaos", R"(<S enabled="1" sourceType="2" depth="0.4" randomMode="2" randomRate="0.7"/>)", [] (auto& s)
                         {
                             s.enabled = true;
                             s.sourceType = 2;
                             s.depth = 0.4f;
                             s.lfoEnabled = true;
                             // The older depth is copied to lfoDepth and also stays in depth,
                             // since the record keeps both fields.
                             s.lfoDepth = 0.4f;
                             // Random mode 2 selects waveform 7, while the unknown mode of the
                             // next case selects 5 and overrides its stored waveform.
                             s.waveform = 7;
                             s.rate = 0.7f;
                             s.randomMode = 2;
                             s.randomRate = 0.7f;
                         } },
        ConversionCase { "olderRandomUnknownModeIsSampleAndHold", R"(<S enabled="1" sourceType="2" randomMode="9" waveform="1"/>)", [] (auto& s)
                         { s.enabled = true; s.sourceType = 2; s.lfoEnabled = true; s.waveform = 5; s.randomMode = 9; } },
        ConversionCase { "olderSwitchedOff", R"(<S enabled="0" sourceType="1" depth="0.9"/>)", [] (auto& s)
                         { s.sourceType = 1; s.depth = 0.9f; } },
        ConversionCase { "olderUnknownSource", R"(<S enabled="1" sourceType="5"/>)", [] (auto& s)
                         { s.enabled = true; s.sourceType = 5; } },
        ConversionCase { "waveformNineOrMoreIsSine", R"(<S lfoEnabled="1" waveform="12"/>)", [] (auto& s)
                         { s.lfoEnabled = true; } },
        ConversionCase { "rateHzAboveRangeClampsToOne", R"(<S lfoEnabled="0" rateHz="30"/>)", [] (auto& s)
                         { s.rate = 1.0f; } },
        ConversionCase { "rateHzNegativeClampsToZero", R"(<S lfoEnabled="0" rateHz="-5"/>)", [] (auto& s)
                         { s.rate = 0.0f; } },
        ConversionCase { "currentFormWithoutWaveformKeepsSine", R"(<S lfoEnabled="1" envEnabled="1"/>)", [] (auto& s)
                         { s.lfoEnabled = true; s.envEnabled = true; } },
        ConversionCase { "rateWinsOverRateHz", R"(<S lfoEnabled="0" rate="0.9" rateHz="2"/>)", [] (auto& s)
                         { s.rate = 0.9f; } },
        ConversionCase { "envSourcePreTrueIsInput", R"(<S lfoEnabled="0" envSourcePre="1"/>)", [] (auto&) {} },
        ConversionCase { "outOfRangeIntegersPassUnchanged", R"(<S lfoEnabled="0" noteValueIndex="99" waveform="-3"/>)", [] (auto& s)
                         { s.noteValueIndex = 99; s.waveform = -3; } },
        // Non-finite stored numbers count as missing: "rate" falls through to "rateHz", the rest to defaults.
        ConversionCase { "nonFiniteNumbersAreMissing", R"(<S lfoEnabled="1" lfoDepth="nan" rate="inf" rateHz="4" phase="-inf" noteValueIndex="nan" envAmount="1e300" envAttackMs="NaN"/>)", [] (auto& s)
                         { s.lfoEnabled = true; s.rate = 0.2f; } },
        ConversionCase { "nonFiniteOlderDepthIsMissing", R"(<S enabled="1" sourceType="1" depth="inf"/>)", [] (auto& s)
                         { s.enabled = true; s.sourceType = 1; s.envEnabled = true; s.envAmount = 4.5f; } }),
    [] (const auto& testCase)
    { return std::string (testCase.param.name); });
