/*
 * Compares the plugin's parameter list with a tab-separated table on disk and checks the pieces
 * behind it. readGoldenTable parses the table into rows, its row count serves as the expected
 * layout size, and expectMatches holds one live parameter against one row. Further tests rebuild
 * the list family by family, probe snapping, skew and text conversion, and check the note value
 * table that a modulation parameter displays. Tests that need a parameter store build their own,
 * so a value set in one does not reach the next.
 */
#include <gtest/gtest.h>

#include "core/ParameterLayout.h"
#include "modulation/NoteValues.h"
#include "support/TestParameters.h"

#include <functional>
#include <tuple>
#include <utility>

namespace
{
// The real layout in a parameter store, reached by host index.
class ParameterStoreProcessor : public zu::test::TestParameters
{
public:
    // The index must lie within getParameters() and name a ranged parameter, because the cast
    // result is dereferenced without a check.
    juce::RangedAudioParameter& parameterAt (int index) const
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (getParameters()[index]);
    }

    // A second name for the inherited tree, so the tests read and write the very store the
    // processor owns.
    juce::AudioProcessorValueTreeState& parameters = tree;
};

// One expected parameter. readGoldenTable fills it by position, so the members must stay in the
// column order of the table; five floats stand in a row, and swapping two of them would still
// compile.
struct GoldenRow
{
    int index;
    juce::String id;
    juce::String name;
    juce::String kind;
    float start;
    float end;
    float interval;
    float skew;
    // In plain units; expectMatches normalises it through the parameter's own range before
    // comparing.
    float defaultValue;
    // Must be empty unless the parameter is a choice, since choicesOf returns an empty array for
    // the other kinds.
    juce::StringArray choices;
    juce::String defaultText;
};

// Finds the table beside this source through __FILE__, so the source tree must still be at its
// build-time path when the tests run. A file that cannot be read yields no rows instead of an
// error here.
std::vector<GoldenRow> readGoldenTable()
{
    const auto file = juce::File (__FILE__).getSiblingFile ("data").getChildFile ("parameterLayout.tsv");
    std::vector<GoldenRow> rows;

    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
    {
        if (line.isEmpty() || line.startsWith ("#"))
            continue;

        // Empty cells between tabs are kept as tokens, so a parameter without choices still yields
        // the full number of cells.
        const auto cells = juce::StringArray::fromTokens (line, "\t", {});

        // Eleven cells, one for each member of GoldenRow. A malformed row fails the test but
        // reading goes on, so a single run reports the other bad rows too; the dropped row also
        // lowers layoutSize.
        if (cells.size() != 11)
        {
            ADD_FAILURE() << "malformed golden row: " << line;
            continue;
        }

        rows.push_back ({ cells[0].getIntValue(),
                          cells[1],
                          cells[2],
                          cells[3],
                          cells[4].getFloatValue(),
                          cells[5].getFloatValue(),
                          cells[6].getFloatValue(),
                          cells[7].getFloatValue(),
                          cells[8].getFloatValue(),
                          cells[9].isEmpty() ? juce::StringArray() : juce::StringArray::fromTokens (cells[9], "|", {}),
                          cells[10] });
    }

    return rows;
}

// The parameter count the golden table pins down.
int layoutSize()
{
    // Parsed on the first call and then kept, so using it as a loop bound does not read the file
    // again at each step.
    static const int rows = (int) readGoldenTable().size();
    return rows;
}

// Gives the concrete JUCE parameter class as the word to compare with the table's kind column. The
// four classes are siblings, so the order of the casts does not matter.
juce::String kindOf (const juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<const juce::AudioParameterFloat*> (&parameter) != nullptr)
        return "float";
    if (dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr)
        return "choice";
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return "bool";
    if (dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr)
        return "int";
    return "other";
}

juce::StringArray choicesOf (const juce::RangedAudioParameter& parameter)
{
    if (auto* choiceParameter = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choiceParameter->choices;
    return {};
}

// Uses non-fatal checks, so one run shows each mismatch of a parameter and not just the first. The
// parameter must come from an untouched store, because its current value is required to equal its
// default.
void expectMatches (const juce::RangedAudioParameter& parameter, const GoldenRow& row)
{
    SCOPED_TRACE ((juce::String (row.index) + " " + row.id).toStdString());

    EXPECT_EQ (parameter.getParameterIndex(), row.index);
    EXPECT_EQ (parameter.getParameterID(), row.id);
    EXPECT_EQ (parameter.getVersionHint(), 1);
    // A maximum length far above that of a parameter name, so the name is compared in full.
    EXPECT_EQ (parameter.getName (1024), row.name);
    EXPECT_EQ (kindOf (parameter), row.kind);

    const auto& range = parameter.getNormalisableRange();
    EXPECT_FLOAT_EQ (range.start, row.start);
    EXPECT_FLOAT_EQ (range.end, row.end);
    EXPECT_FLOAT_EQ (range.interval, row.interval);
    EXPECT_FLOAT_EQ (range.skew, row.skew);
    EXPECT_FALSE (range.symmetricSkew);

    // getDefaultValue is normalised while the row holds plain units, so the expected side goes
    // through the same conversion.
    EXPECT_FLOAT_EQ (parameter.getDefaultValue(), parameter.convertTo0to1 (row.defaultValue));
    EXPECT_FLOAT_EQ (parameter.getValue(), parameter.getDefaultValue());
    EXPECT_EQ (choicesOf (parameter), row.choices);
    EXPECT_EQ (parameter.getText (parameter.getDefaultValue(), 0), row.defaultText);

    // These properties have no column in the table: each parameter is held to the same values.
    EXPECT_TRUE (parameter.getLabel().isEmpty());
    EXPECT_EQ (parameter.getCategory(), juce::AudioProcessorParameter::genericParameter);
    EXPECT_TRUE (parameter.isAutomatable());
    EXPECT_FALSE (parameter.isMetaParameter());
    EXPECT_FALSE (parameter.isOrientationInverted());
}
} // namespace

TEST (ParameterLayout, MatchesGoldenTableRowByRow)
{
    const auto golden = readGoldenTable();
    // Stops with a clear cause when the table could not be read.
    ASSERT_FALSE (golden.empty());

    ParameterStoreProcessor processor;
    // layoutSize counts the rows of the same file, so once this holds, index i is valid for both
    // the processor and the table.
    ASSERT_EQ (processor.getParameters().size(), layoutSize());

    for (int i = 0; i < layoutSize(); ++i)
    {
        ASSERT_EQ (golden[(size_t) i].index, i) << "golden table out of order";
        expectMatches (processor.parameterAt (i), golden[(size_t) i]);
        // Compares addresses: looking up the id must give the same object that the host reaches by
        // index.
        EXPECT_EQ (processor.parameters.getParameter (golden[(size_t) i].id), &processor.parameterAt (i));
    }
}

// Builds each family alone in a new list and compares its ids with the full layout at that
// family's host indices. This catches a family that moved, grew or shrank, and names it.
TEST (ParameterLayout, FamiliesOccupyTheirHostIndexRanges)
{
    using Builder = std::function<void (zu::ParameterList&)>;
    // Turns a builder that takes a list and a prefix into one that takes the list alone, so both
    // sorts fit in one table. Just the prefix pointer is captured, which holds here because the
    // prefixes are string literals.
    const auto prefixed = [] (auto builder, const char* prefix) -> Builder
    {
        return [builder, prefix] (zu::ParameterList& list)
        { builder (list, prefix); };
    };

    // Both ends are inclusive, so comp at 12 to 24 has 24 - 12 + 1 = 13 parameters.
    struct Family
    {
        const char* name;
        Builder build;
        int first;
        int last;
    };

    // Rows must stand in host order. Families that share a builder have equal sizes under
    // different prefixes: peq1 (144 to 307) and peq2 (330 to 493) take 164 each.
    const Family families[] {
        { "global", zu::addGlobalParameters, 0, 6 },
        { "denoise", zu::addDenoiseParameters, 7, 11 },
        { "comp", prefixed (zu::addCompressorParameters, "comp"), 12, 24 },
        { "flanger", prefixed (zu::addFlangerParameters, "flanger"), 25, 37 },
        { "phaser", prefixed (zu::addPhaserParameters, "phaser"), 38, 51 },
        { "wah", prefixed (zu::addWahParameters, "wah"), 52, 57 },
        { "tremolo", zu::addTremoloParameters, 58, 66 },
        { "comp2", prefixed (zu::addCompressorParameters, "comp2"), 67, 79 },
        { "flanger2", prefixed (zu::addFlangerParameters, "flanger2"), 80, 92 },
        { "phaser2", prefixed (zu::addPhaserParameters, "phaser2"), 93, 106 },
        { "wah2", prefixed (zu::addWahParameters, "wah2"), 107, 112 },
        { "ps", prefixed (zu::addPitchShifterParameters, "ps"), 113, 132 },
        { "flt1", prefixed (zu::addHpLpParameters, "flt1"), 133, 136 },
        { "eq1", prefixed (zu::addEQSlotParameters, "eq1"), 137, 139 },
        { "geq1", prefixed (zu::addGraphicEQParameters, "geq1"), 140, 143 },
        { "peq1", prefixed (zu::addParametricEQParameters, "peq1"), 144, 307 },
        { "amp", zu::addAmpParameters, 308, 325 },
        { "flt2", prefixed (zu::addHpLpParameters, "flt2"), 326, 329 },
        { "peq2", prefixed (zu::addParametricEQParameters, "peq2"), 330, 493 },
        { "cab", zu::addCabParameters, 494, 534 },
        { "eq2", prefixed (zu::addEQSlotParameters, "eq2"), 535, 537 },
        { "geq2", prefixed (zu::addGraphicEQParameters, "geq2"), 538, 541 },
        { "testPlayer", zu::addTestPlayerParameters, 542, 550 },
        { "testGen", zu::addTestGeneratorParameters, 551, 557 },
        { "reverb", zu::addReverbParameters, 558, 566 },
        { "delay", zu::addDelayParameters, 567, 579 },
        { "looper", zu::addLooperParameters, 580, 588 },
        { "advLoop", zu::addAdvancedLooperParameters, 589, 603 },
        { "globalMod", zu::addGlobalModulationParameters, 604, 607 },
        { "limiter", zu::addLimiterParameters, 608, 612 },
        { "slots", zu::addSlotParameters, 613, 620 },
    };

    ParameterStoreProcessor processor;
    int expectedFirst = 0;

    for (const auto& family : families)
    {
        SCOPED_TRACE (family.name);
        // Leaves no gap or overlap between families: comp ends at 24, so flanger has to begin at
        // 25.
        EXPECT_EQ (family.first, expectedFirst);
        expectedFirst = family.last + 1;

        zu::ParameterList list;
        family.build (list);
        // Fatal, because with a wrong count the loop below would compare ids with those of a
        // neighbouring family.
        ASSERT_EQ ((int) list.size(), family.last - family.first + 1);

        for (int k = 0; k < (int) list.size(); ++k)
            EXPECT_EQ (list[(size_t) k]->getParameterID(), processor.parameterAt (family.first + k).getParameterID());
    }

    // The last family ends at 620, so this is 621. Parameters added after it, outside the listed
    // families, would show up here.
    EXPECT_EQ (expectedFirst, layoutSize());
}

// These ids are written in the code, so they hold the host order without relying on the table
// file.
TEST (ParameterLayout, HostOrderLandmarks)
{
    const std::pair<int, const char*> landmarks[] {
        { 0, "inputGain" },
        { 6, "learnNoise" },
        { 7, "denoiseEnabled" },
        { 12, "compThreshold" },
        { 620, "snapshotSlotNext" },
    };

    ParameterStoreProcessor processor;

    for (const auto& [index, id] : landmarks)
        EXPECT_EQ (processor.parameterAt (index).getParameterID(), id) << index;
}

TEST (ParameterLayout, HostValuesSnapToTheRangeGrid)
{
    // The cases round both ways, 7.6 up to 8 and 500.4 down to 500, so truncation would not pass.
    struct Case
    {
        const char* id;
        float plainValueFromHost;
        float expected;
    };

    // The host sends normalised values; each case gives the plain value the host aimed at.
    const Case cases[] {
        { "outputPan", 0.0074f, 0.01f },
        { "delayRightSamples", 500.4f, 500.0f },
        { "phaserStages", 7.6f, 8.0f },
        { "cabPeak3Gain", -3.43f, -3.4f },
    };

    ParameterStoreProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* parameter = processor.parameters.getParameter (c.id);
        ASSERT_NE (parameter, nullptr);

        // The range's own conversion does not snap, whereas the parameter's convertTo0to1 does.
        // Using the latter would round the value before it is sent and leave nothing to test.
        const auto& range = parameter->getNormalisableRange();
        parameter->setValueNotifyingHost (range.convertTo0to1 (c.plainValueFromHost));

        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), c.expected, 1.0e-5f);
        EXPECT_NEAR (processor.parameters.getRawParameterValue (c.id)->load(), c.expected, 1.0e-5f);
    }
}

// In an unskewed range, normalised 0.5 is the mean of start and end, so these plain values pin the
// skew together with both ends.
TEST (ParameterLayout, SkewedRangesPutTheirMiddleOffCentre)
{
    const std::pair<const char*, float> middles[] {
        { "wahMinFreq", 2201.0f },
        { "ampLowSaturation", 17.5f },
    };

    ParameterStoreProcessor processor;

    for (const auto& [id, expected] : middles)
        EXPECT_NEAR (processor.parameters.getParameter (id)->convertFrom0to1 (0.5f), expected, 1.0e-4f) << id;
}

TEST (ParameterLayout, OffGridDefaultKeepsItsWrittenValue)
{
    zu::ParameterList list;
    zu::addHpLpParameters (list, "flt2");

    // The list owns the parameter, so this pointer is valid only while the list lives. Entry 2 of
    // a family that starts at 326 is host index 328 in the full layout.
    auto* filterQ = dynamic_cast<juce::AudioParameterFloat*> (list[2].get());
    ASSERT_NE (filterQ, nullptr);
    EXPECT_EQ (filterQ->getParameterID(), "flt2FilterQ");
    // Compared exactly: a default rounded to the range's grid would not pass. The text below may
    // round to two decimals, the value may not.
    EXPECT_EQ (filterQ->get(), 0.707f);
    EXPECT_EQ (filterQ->getCurrentValueAsText(), "0.71");
}

TEST (ParameterLayout, GlobalModNoteValueShowsNoteNames)
{
    ParameterStoreProcessor processor;
    auto* noteValue = dynamic_cast<juce::AudioParameterInt*> (processor.parameters.getParameter ("globalModNoteValue"));
    ASSERT_NE (noteValue, nullptr);

    // The base class is the host's view, and it gives access to getText and getValueForText, which
    // AudioParameterInt overrides privately.
    const juce::AudioProcessorParameter& asHostSeesIt = *noteValue;

    EXPECT_EQ (noteValue->get(), 7);
    EXPECT_EQ (asHostSeesIt.getCurrentValueAsText(), "1/4");

    // Goes from index to text and back again, which works only if each note name reads back as its
    // own index.
    for (int index = 0; index < zu::numNoteValues; ++index)
    {
        const auto normalised = noteValue->convertTo0to1 ((float) index);
        const auto text = asHostSeesIt.getText (normalised, 0);
        EXPECT_EQ (text, zu::noteValueName (index)) << index;
        EXPECT_FLOAT_EQ (asHostSeesIt.getValueForText (text), normalised) << "the shown text reads back: " << text;
    }

    // A plain number still reads as the index.
    EXPECT_FLOAT_EQ (asHostSeesIt.getValueForText ("12"), noteValue->convertTo0to1 (12.0f));
    // Beyond the last index the value is limited to the top of the range, which is normalised 1.
    EXPECT_FLOAT_EQ (asHostSeesIt.getValueForText ("99"), 1.0f);
}

TEST (ParameterLayout, TwoLayoutsAreIndependent)
{
    ParameterStoreProcessor first;
    ParameterStoreProcessor second;

    ASSERT_EQ (first.getParameters().size(), second.getParameters().size());

    for (int i = 0; i < first.getParameters().size(); ++i)
    {
        const auto& a = first.parameterAt (i);
        const auto& b = second.parameterAt (i);
        // Distinct objects come first: two stores sharing a parameter would pass the comparisons
        // below without proving anything.
        ASSERT_NE (&a, &b);
        EXPECT_EQ (a.getParameterID(), b.getParameterID());
        EXPECT_EQ (a.getNormalisableRange().start, b.getNormalisableRange().start);
        EXPECT_EQ (a.getNormalisableRange().end, b.getNormalisableRange().end);
        EXPECT_EQ (a.getNormalisableRange().interval, b.getNormalisableRange().interval);
        EXPECT_EQ (a.getNormalisableRange().skew, b.getNormalisableRange().skew);
        EXPECT_EQ (a.getDefaultValue(), b.getDefaultValue());
    }

    // Normalised 1 is the top of the range, 48 in plain units; the second store must stay at its
    // default of 0.
    first.parameters.getParameter ("inputGain")->setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (first.parameters.getRawParameterValue ("inputGain")->load(), 48.0f);
    EXPECT_FLOAT_EQ (second.parameters.getRawParameterValue ("inputGain")->load(), 0.0f);
}

TEST (NoteValues, NamesAndCyclesPerBeatInDurationOrder)
{
    // A beat is a quarter note, so 1/4 gives 1 and 4/1, sixteen beats long, gives 1/16 = 0.0625. A
    // D entry lasts one and a half times its plain note: 1/4D gives 1 / 1.5, held as 0.667. The
    // checks are exact, so the rounded three-decimal values are part of the contract.
    const std::pair<const char*, float> table[] {
        { "4/1", 0.0625f },
        { "2/1", 0.125f },
        { "1/1", 0.25f },
        { "1/2D", 0.333f },
        { "1/2", 0.5f },
        { "1/4D", 0.667f },
        { "1/2T", 0.75f },
        { "1/4", 1.0f },
        { "1/8D", 1.333f },
        { "1/4T", 1.5f },
        { "1/8", 2.0f },
        { "1/16D", 2.667f },
        { "1/8T", 3.0f },
        { "1/16", 4.0f },
        { "1/16T", 6.0f },
        { "1/32", 8.0f },
    };

    // Fatal, since the loop below indexes this table up to numNoteValues.
    ASSERT_EQ ((int) std::size (table), zu::numNoteValues);

    for (int index = 0; index < zu::numNoteValues; ++index)
    {
        const auto& [name, cycles] = table[index];
        EXPECT_EQ (zu::noteValueName (index), name) << index;
        EXPECT_EQ (zu::cyclesPerBeat (index), cycles) << index;
    }
}

TEST (NoteValues, IndexIsClampedToTheTable)
{
    // Valid indices run from 0 to 15, so -1 and 16 are the first ones outside on either side.
    const std::tuple<int, const char*, float> cases[] {
        { -3, "4/1", 0.0625f },
        { -1, "4/1", 0.0625f },
        { 16, "1/32", 8.0f },
        { 20, "1/32", 8.0f },
    };

    for (const auto& [index, name, cycles] : cases)
    {
        EXPECT_EQ (zu::noteValueName (index), name) << index;
        EXPECT_EQ (zu::cyclesPerBeat (index), cycles) << index;
    }
}

TEST (NoteValues, SyncedRateIsCyclesPerBeatTimesBeatsPerSecond)
{
    // The rate is cycles per beat times bpm / 60: index 15 at 300 bpm gives 8 * 5 = 40 Hz. For
    // index 3 the expected value widens 0.333f, because the table holds floats and a double 0.333
    // would differ by more than the comparison allows.
    const std::tuple<int, double, double> cases[] {
        { 7, 120.0, 2.0 },
        { 6, 120.0, 1.5 },
        { 3, 120.0, (double) 0.333f * 2.0 },
        { 15, 300.0, 40.0 },
        { 0, 20.0, 0.0625 / 3.0 },
    };

    for (const auto& [index, bpm, expected] : cases)
        EXPECT_DOUBLE_EQ (zu::syncedRateHz (index, bpm), expected) << index << " at " << bpm;
}
