/*
 * Checks how the processor's state and presets survive the trip into a binary block and back: the
 * bytes written, the round trip into a second processor, and the reading of partial, foreign or
 * damaged documents. Tests either save a live processor or wrap hand-written XML, load the block,
 * then compare parameters, slots and sections. PARAM elements carry values in real units while
 * slots hold them normalised, so expectations convert between the two. Saving is no pure read: it
 * stores the live sound into the current slot first. The last two tests need the audio at rest, so
 * that slot switches happen without an audio block.
 */
#include "StateTestSupport.h"
#include "dsp/loopers/AudioFixtures.h"
#include "support/AudioClock.h"
#include "support/GoldenLayout.h"

#include <sys/stat.h>

using zu::test::PreparedProcessor;
using zu::test::unwrap;
using zu::test::wrapXml;

namespace
{
// Tag names in document order, so that comparing the list checks the order of the sections as well
// as their presence. PARAM elements are left out because there is one per parameter and they are
// checked against the layout instead.
juce::StringArray childNames (const juce::XmlElement& xml)
{
    juce::StringArray names;
    for (auto* child : xml.getChildIterator())
        if (! child->hasTagName ("PARAM"))
            names.add (child->getTagName());
    return names;
}

// A state document around the given children, as an older or foreign writer might produce it.
juce::MemoryBlock documentWith (const juce::String& children, const juce::String& rootAttributes = {})
{
    // With no attributes the root becomes "<Parameters >", which is still well-formed. Text that
    // does not parse makes wrapXml throw, so a slip in a fixture fails the test loudly instead of
    // passing as an unreadable state.
    return wrapXml ("<Parameters " + rootAttributes + ">" + children + "</Parameters>");
}

juce::String param (const juce::String& id, const juce::String& value)
{
    // The strings are pasted in unescaped: a quote, an ampersand or an angle bracket in either of
    // them would change or break the document.
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

// Fills every slot with a different sound, modulation in some, so that the state carries them all.
void fillSixSlots (PreparedProcessor& p)
{
    auto& slots = p.processor.slotManager;
    // Counting down leaves slot 0's sound live at the end: threshold -10, first EQ seeds at 0 and
    // the settings from lfoSettings (0). Tests that save afterwards with slot 0 current therefore
    // store the same sound into it again. Slot i gets a threshold of -10 - i, so slot 2 holds -12.
    for (int i = 5; i >= 0; --i)
    {
        p.set ("compThreshold", -10.0f - (float) i);
        p.processor.effectChain.graphicEq1.setSeedsFromString (zu::test::graphicEqSeeds (0.1f * (float) i));
        // Even slots get modulation and odd ones none. The clearing is needed because the live
        // modulation set for the slot before would otherwise be stored into the odd slot too.
        if (i % 2 == 0)
            p.processor.modulationManager.setSettings ("outputGain", zu::test::lfoSettings (i));
        else
            p.processor.modulationManager.clearAll();
        slots.storeSlot (i);
    }
}

class StateSerializerTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so nothing set on this processor reaches the
    // next one.
    PreparedProcessor p;
};

TEST_F (StateSerializerTest, DefaultStateHasTheWrapperAndTheDocumentInOrder)
{
    const auto block = p.save();
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    // The wrapper costs nine bytes: four of magic, four of little-endian text length and one
    // terminating zero. The check has to stop the test here, since the lines below read at fixed
    // offsets.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text starts after the eight header bytes, and its length leaves out the terminator as
    // well, hence the 9.
    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters formatVersion=\"1\">"
                                  "<PARAM id=\"inputGain\" value=\"0.0\"/><PARAM id=\"outputGain\" value=\"0.0\"/>"))
        << text.substring (0, 200);
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = unwrap (block);
    ASSERT_NE (xml, nullptr);
    int params = 0;
    const auto& layout = p.processor.getParameters();
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        // Checked before the index is used, so that a document with more PARAM elements than the
        // layout has parameters ends the test instead of reading past the list.
        ASSERT_LT (params, layout.size());
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (layout[params++]);
        EXPECT_EQ (child->getStringAttribute ("id"), ranged->getParameterID()) << "layout order";
    }
    // The loop alone would accept a document that stops early; the count against the golden layout
    // shows that no parameter is missing at the end.
    EXPECT_EQ (params, zu::test::goldenLayoutSize (VELMORIC2_TEST_DATA_DIR "/parameterLayout.tsv"));
    // The list is compared whole, so adding, dropping or moving a section in the writer fails here
    // and needs this line changed with it.
    EXPECT_EQ (childNames (*xml), juce::StringArray ({ "ParameterRandomizableStates", "RandomizableStates", "GraphicEQSeeds", "AudioPlayer", "WaveshaperCurve", "ComparisonSlots", "Modulation", "UIScale", "SelectedTab", "LastDirectories", "Settings" }));
    EXPECT_NE (xml->getChildByName ("ComparisonSlots")->getChildByName ("Slot0"), nullptr)
        << "saving stores the current slot";
    EXPECT_FALSE (xml->getChildByName ("AudioPlayer")->hasAttribute ("path"));
}

// Moves values in many sections off their defaults, loads the block into a fresh processor and
// compares its own save byte for byte. A section that is lost, rounded differently or written in
// another order shows up without an expectation of its own.
TEST_F (StateSerializerTest, SaveLoadSaveIsByteIdentical)
{
    p.set ("compThreshold", -31.5f);
    p.set ("flangerLeftRate", 3.0f);
    p.processor.randomizableStates["compRatio"] = false;
    p.processor.parameterRandomizableStates["inputGain"] = false;
    p.processor.effectChain.graphicEq2.setSeedsFromString (zu::test::graphicEqSeeds (0.7f));
    p.processor.effectChain.amplifier.waveshaperCurve.loadPreset (16);
    p.processor.effectChain.amplifier.waveshaperCurve.setTableValue (100, 0.25f);
    p.processor.modulationManager.setSettings ("outputGain", zu::test::lfoSettings (3));
    p.processor.uiScale = 1.25f;
    p.processor.selectedTab = 4;
    fillSixSlots (p);

    const auto first = p.save();
    PreparedProcessor other;
    other.load (first);
    EXPECT_EQ (other.save(), first);
}

TEST_F (StateSerializerTest, SixFilledSlotsComeBackWithTheirModulation)
{
    fillSixSlots (p);
    // Changes only which slot is current, by handing the whole set back with another index.
    // Nothing is recalled, so the live sound is still slot 0's when the save below stores it into
    // slot 3.
    p.processor.slotManager.restoreAllSlots ([&]
                                             {
                                                 auto set = p.processor.slotManager.getAllSlots();
                                                 set.currentSlot = 3;
                                                 return set; }());
    const auto block = p.save();

    PreparedProcessor other;
    other.load (block);
    auto& restored = other.processor.slotManager;
    EXPECT_EQ (restored.getCurrentSlot(), 3);
    // The select parameters mirror the current slot, lettered from A for slot 0, so index 3 shows
    // as D on and A off.
    EXPECT_EQ (other.parameter ("selectSlotD").getValue(), 1.0f);
    EXPECT_EQ (other.parameter ("selectSlotA").getValue(), 0.0f);
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        const auto original = p.processor.slotManager.getSlotState (i);
        const auto copy = restored.getSlotState (i);
        ASSERT_TRUE (copy.isValid());
        EXPECT_EQ (copy.getNumProperties(), original.getNumProperties());
        // Saving stored the live values into the current slot (3); the others hold what was stored.
        EXPECT_EQ (copy["_graphicEQ1Seeds"].toString(), zu::test::graphicEqSeeds (0.1f * (float) (i == 3 ? 0 : i)));
        // For slot 3 both sides hold the live -10 rather than the -13 stored at first, because the
        // save has already overwritten the original's slot as well.
        EXPECT_FLOAT_EQ ((float) copy["compThreshold"], (float) original["compThreshold"]);
        const auto* modulation = restored.getSlotModulation (i);
        // Odd slots must hold a Modulation element too, although theirs was cleared before
        // storing: a slot without modulation is stored as such, not left out.
        ASSERT_NE (modulation, nullptr);
        EXPECT_TRUE (modulation->hasTagName ("Modulation"));
        // Passing false makes the order of the attributes count in the comparison.
        EXPECT_TRUE (modulation->isEquivalentTo (p.processor.slotManager.getSlotModulation (i), false));
    }

    // Recalling a restored slot brings its modulation back.
    other.processor.modulationManager.clearAll();
    // Slot 2 is an even one, so it carries modulation, and its threshold is -10 - 2 = -12. The
    // live modulation was cleared just before, so what is found afterwards can only come from the
    // slot.
    restored.recallSlot (2);
    EXPECT_TRUE (other.processor.modulationManager.hasModulation ("outputGain"));
    EXPECT_FLOAT_EQ (other.get ("compThreshold"), -12.0f);
}

// Feeds damaged or foreign blocks to both the state and the preset loader and expects the
// processor to save exactly the same bytes afterwards as before.
TEST_F (StateSerializerTest, UnreadableBlocksChangeNothing)
{
    p.set ("compThreshold", -20.0f);
    const auto good = p.save();
    const auto before = p.save();

    // Copies the good block and replaces only its first two words, the magic and the text length,
    // in little-endian order. The text behind them stays valid, so the header alone is what the
    // loader has to refuse.
    const auto withHeader = [&] (uint32_t magic, uint32_t length)
    {
        juce::MemoryBlock block (good);
        static_cast<uint32_t*> (block.getData())[0] = juce::ByteOrder::swapIfBigEndian (magic);
        static_cast<uint32_t*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
        return block;
    };
    // A lead byte whose sequence would swallow the terminator: JUCE's readers would run past it.
    const char brokenText[] = "<Parameters><PARAM id=\"compThreshold\" value=\"-50\"/>\xf2";
    // The size is given because the literal contains zeros, which would end it early if it were
    // measured as a C string. The length word is filled in once the text is appended.
    juce::MemoryBlock invalidUtf8 ("VC2!\0\0\0\0", 8);
    invalidUtf8.append (brokenText, sizeof (brokenText));
    // sizeof counts the terminator of the array, while the length in the header does not, hence
    // the minus one.
    static_cast<uint32_t*> (invalidUtf8.getData())[1] = juce::ByteOrder::swapIfBigEndian ((uint32_t) sizeof (brokenText) - 1);

    // In order: nothing at all, a header without text, a wrong magic, then the right magic with
    // lengths of zero, 0x80000000 and 0xffffffff, the last two being negative when read as signed
    // 32-bit numbers. After these come a foreign root element, a text that breaks off inside its
    // first tag, and the broken UTF-8.
    const juce::MemoryBlock cases[] = {
        juce::MemoryBlock(),
        juce::MemoryBlock (good.getData(), 8),
        withHeader (0x12345678, (uint32_t) good.getSize() - 9),
        withHeader (0x21324356, 0),
        withHeader (0x21324356, 0x80000000u),
        withHeader (0x21324356, 0xffffffffu),
        wrapXml ("<Preset><PARAM id=\"compThreshold\" value=\"-50\"/></Preset>"),
        juce::MemoryBlock ("VC2!\x05\0\0\0<Par\0", 14),
        invalidUtf8,
    };

    // The live value differs from the -20 in the good block and from the -50 in the crafted ones,
    // so a block that is applied even partly shows in the threshold.
    p.set ("compThreshold", -30.0f);
    const auto reference = p.save();
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (i);
        p.load (cases[i]);
        p.loadPreset (cases[i]);
        EXPECT_FLOAT_EQ (p.get ("compThreshold"), -30.0f);
        EXPECT_EQ (p.save(), reference);
    }
    // A null pointer with a size that claims data: the loader must not go by the size alone.
    p.processor.setStateInformation (nullptr, 100);
    EXPECT_FLOAT_EQ (p.get ("compThreshold"), -30.0f);
}

// One document mixes good, missing, out-of-range and non-finite values, so it also shows that one
// bad entry does not stop the others from being applied.
TEST_F (StateSerializerTest, ParameterValuesFollowTheDocumentsRules)
{
    // Both start at values the document could not leave by accident: the ratio has to stay at 8,
    // and the link setting has to go from 0 to 1.
    p.set ("compRatio", 8.0f);
    p.set ("advLoopTiedBuffers", 0.0f);
    p.load (documentWith (param ("compThreshold", "-40") + param ("noSuchParameter", "3") + "<PARAM id=\"compRatio\"/>"
                              + param ("advLoopTiedBuffers", "1") + param ("inputGain", "1000") + "<outputGain value=\"-6\"/>"
                              + param ("outputPan", "nan") + param ("flangerLeftRate", "inf") + param ("selectSlotC", "1")
                              + param ("snapshotSlotNext", "1"),
                          "formatVersion=\"2\""));

    EXPECT_FLOAT_EQ (p.get ("compThreshold"), -40.0f);
    EXPECT_FLOAT_EQ (p.get ("compRatio"), 8.0f) << "a PARAM without value is skipped";
    EXPECT_FLOAT_EQ (p.get ("advLoopTiedBuffers"), 1.0f) << "the user's link setting comes back with the state";
    EXPECT_FLOAT_EQ (p.get ("inputGain"), 48.0f) << "a value beyond its range ends at the range's end";
    EXPECT_FLOAT_EQ (p.get ("outputGain"), -6.0f) << "older layout: a child named by the parameter ID";
    EXPECT_FLOAT_EQ (p.get ("outputPan"), 0.0f) << "a number that is not finite counts as missing";
    EXPECT_TRUE (std::isfinite (p.get ("flangerLeftRate")));
    // The document sets selectSlotC and snapshotSlotNext to 1, which would ask for a switch if
    // they arrived as ordinary parameter changes. -1 means that no slot is pending.
    EXPECT_EQ (p.processor.slotManager.getPendingSlot(), -1) << "loading never starts a slot switch";
    EXPECT_EQ (p.processor.slotManager.getCurrentSlot(), 0);

    p.load (documentWith (param ("compThreshold", "-20")));
    EXPECT_FLOAT_EQ (p.get ("compThreshold"), -20.0f) << "a document without formatVersion reads the same";
}

// A host checks that every parameter comes back as it was saved; the slot parameters must do so
// without starting a switch away from the loaded sound or stepping a slot later.
TEST_F (StateSerializerTest, SlotParametersComeBackAsStoredWithoutASwitch)
{
    auto& slots = p.processor.slotManager;
    slots.storeSlot (2);
    slots.restoreAllSlots ([&]
                           {
                               auto set = slots.getAllSlots();
                               set.currentSlot = 2;
                               return set; }());
    // 0.3 lies below the step threshold, so the parameter holds a value worth saving without
    // asking for a step. The assertion makes sure of that before the state is taken.
    p.parameter ("snapshotSlotPrev").setValueNotifyingHost (0.3f);
    ASSERT_EQ (slots.getPendingSlot(), -1);
    const auto saved = p.save();

    PreparedProcessor other;
    other.load (saved);
    auto& restored = other.processor.slotManager;
    EXPECT_FLOAT_EQ (other.parameter ("snapshotSlotPrev").getValue(), 0.3f);
    EXPECT_EQ (restored.getCurrentSlot(), 2);
    EXPECT_EQ (restored.getPendingSlot(), -1);
    // Exactly the current slot's select parameter may be on; the other five have to read 0.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (other.parameter (zu::core::SlotManager::getSelectParameterID (i)).getValue(), i == 2 ? 1.0f : 0.0f) << i;

    // A stored step value above the threshold is remembered: moving it further is no rising edge.
    other.load (documentWith (param ("snapshotSlotNext", "0.8") + param ("selectSlotE", "1") + param ("selectSlotA", "1")
                              + "<ComparisonSlots currentSlot=\"4\"/>"));
    // The value is taken over as stored, although a host moving the parameter up to 0.8 would
    // trigger a step.
    EXPECT_FLOAT_EQ (other.parameter ("snapshotSlotNext").getValue(), 0.8f);
    EXPECT_EQ (restored.getCurrentSlot(), 4);
    EXPECT_EQ (restored.getPendingSlot(), -1);
    EXPECT_EQ (other.parameter ("selectSlotE").getValue(), 1.0f);
    EXPECT_EQ (other.parameter ("selectSlotA").getValue(), 0.0f) << "the slots section decides the current slot";
    // From 0.8 to 0.9 the value stays above the threshold, so nothing may happen. Only the drop to
    // 0.2 arms the parameter again, and the following rise to 0.9 steps from slot 4 to slot 5.
    other.parameter ("snapshotSlotNext").setValueNotifyingHost (0.9f);
    EXPECT_EQ (restored.getPendingSlot(), -1);
    other.parameter ("snapshotSlotNext").setValueNotifyingHost (0.2f);
    other.parameter ("snapshotSlotNext").setValueNotifyingHost (0.9f);
    EXPECT_EQ (restored.getPendingSlot(), 5) << "a real rising edge still steps";

    // A preset is heard in the current slot: its slot parameters are not applied.
    p.loadPreset (wrapXml ("<Parameters>" + param ("selectSlotB", "1") + param ("snapshotSlotPrev", "1") + "</Parameters>"));
    // The preset names slot B and a step back, yet the values in place before it are kept: B stays
    // off and snapshotSlotPrev stays at 0.3.
    EXPECT_EQ (slots.getPendingSlot(), -1);
    EXPECT_EQ (p.parameter ("selectSlotB").getValue(), 0.0f);
    EXPECT_FLOAT_EQ (p.parameter ("snapshotSlotPrev").getValue(), 0.3f);
}

// Gives several sections contents of their own, then loads a document with a single PARAM. A
// loader that reset absent sections to defaults would fail here.
TEST_F (StateSerializerTest, SectionsMissingFromADocumentKeepWhatIsThere)
{
    fillSixSlots (p);
    p.processor.modulationManager.setSettings ("outputGain", zu::test::lfoSettings (1));
    p.processor.uiScale = 1.5f;
    p.processor.effectChain.graphicEq1.setSeedsFromString (zu::test::graphicEqSeeds (0.3f));

    p.load (documentWith (param ("compThreshold", "-20")));
    EXPECT_TRUE (p.processor.slotManager.getSlotState (5).isValid());
    EXPECT_TRUE (p.processor.modulationManager.hasModulation ("outputGain"));
    EXPECT_FLOAT_EQ (p.processor.uiScale, 1.5f);
    EXPECT_EQ (p.processor.effectChain.graphicEq1.getSeedsString(), zu::test::graphicEqSeeds (0.3f));
}

TEST_F (StateSerializerTest, SlotsEditorSettingsAndSeedsAreReadWithTheirClamps)
{
    struct ScaleCase
    {
        const char* element;
        float expected;
    };
    // Three outcomes are told apart: a factor of zero or less keeps the present scale, a missing
    // or non-numeric one counts as 1, and any other is limited to 0.5 to 2. So 1e30 ends at 2 and
    // 0.01 at 0.5.
    const ScaleCase scales[] = {
        { "<UIScale factor=\"1.25\"/>", 1.25f },
        { "<UIScale factor=\"0\"/>", 0.75f },
        { "<UIScale factor=\"-2\"/>", 0.75f },
        { "<UIScale/>", 1.0f },
        { "<UIScale factor=\"nan\"/>", 1.0f },
        { "<UIScale factor=\"1e30\"/>", 2.0f },
        { "<UIScale factor=\"0.01\"/>", 0.5f },
    };
    for (const auto& c : scales)
    {
        // Set again for each case to a value that is neither the default nor a limit, so that
        // "kept" cannot be mistaken for "reset" or "clamped".
        p.processor.uiScale = 0.75f;
        p.load (documentWith (c.element));
        EXPECT_FLOAT_EQ (p.processor.uiScale, c.expected) << c.element;
    }

    // Slot indices run from 0 to 5: 9 ends at 5, -3 at 0, and 2 passes through unchanged.
    for (const auto& [attribute, expected] : { std::pair { "9", 5 }, std::pair { "-3", 0 }, std::pair { "2", 2 } })
    {
        p.load (documentWith (juce::String ("<ComparisonSlots currentSlot=\"") + attribute + "\"><Slot1 compThreshold=\"0.5\"/></ComparisonSlots>"));
        EXPECT_EQ (p.processor.slotManager.getCurrentSlot(), expected) << attribute;
        EXPECT_TRUE (p.processor.slotManager.getSlotState (1).isValid());
        // The document holds only Slot1, so slot 0 has to come out empty rather than keep earlier
        // contents.
        EXPECT_FALSE (p.processor.slotManager.getSlotState (0).isValid()) << "the slots are replaced as a set";
    }

    // The attribute "seeds" belongs to the second EQ and "seeds_1" to the first. They also differ
    // when absent: the second EQ is flattened and the first keeps its seeds. Different starting
    // values, 0.2 and 0.4, show which rule was applied to which EQ.
    auto& eq1 = p.processor.effectChain.graphicEq1;
    auto& eq2 = p.processor.effectChain.graphicEq2;
    using zu::test::graphicEqSeeds;
    eq1.setSeedsFromString (graphicEqSeeds (0.2f));
    eq2.setSeedsFromString (graphicEqSeeds (0.4f));
    p.load (documentWith ("<GraphicEQSeeds/>"));
    EXPECT_EQ (eq2.getSeedsString(), graphicEqSeeds (0.0f)) << "without seeds EQ slot 2 is flattened";
    EXPECT_EQ (eq1.getSeedsString(), graphicEqSeeds (0.2f)) << "without seeds_1 EQ slot 1 is left alone";
    // The element may also be called EQ2Seeds and is read with the same two attributes.
    p.load (documentWith ("<EQ2Seeds seeds=\"" + graphicEqSeeds (0.6f) + "\" seeds_1=\"" + graphicEqSeeds (0.8f) + "\"/>"));
    EXPECT_EQ (eq2.getSeedsString(), graphicEqSeeds (0.6f));
    EXPECT_EQ (eq1.getSeedsString(), graphicEqSeeds (0.8f));

    p.load (documentWith ("<Settings oversamplingFactor=\"99\" looperMode=\"-4\" adaaEnabled=\"0\"/>"
                          "<SelectedTab index=\"3\"/><LastDirectories theme=\"/tmp/themes\"/>"
                          "<WaveshaperCurve curve=\"c\" editMode=\"7\"/>"));
    // Out-of-range numbers end at the nearest limit: 99 becomes 4, looper mode -4 becomes 0 and
    // edit mode 7 becomes 2. The tab index 3 is within range and passes as it is.
    EXPECT_EQ (p.processor.oversamplingFactor, 4);
    EXPECT_EQ (p.processor.looperMode, 0);
    EXPECT_FALSE (p.processor.adaaEnabled);
    EXPECT_EQ (p.processor.selectedTab, 3);
    EXPECT_EQ (p.processor.lastThemeDirectory.get(), "/tmp/themes");
    EXPECT_EQ (p.processor.effectChain.amplifier.waveshaperCurve.editMode, 2);
    EXPECT_EQ (p.processor.effectChain.amplifier.waveshaperCurve.presetIndex, 1) << "an unusable curve loads Soft Clip";
}

TEST_F (StateSerializerTest, RandomizableFlagsFollowTheirVersion)
{
    p.processor.randomizableStates["compRatio"] = false;
    p.processor.parameterRandomizableStates["inputGain"] = false;
    const auto saved = p.save();

    PreparedProcessor other;
    other.load (saved);
    EXPECT_EQ (other.processor.randomizableStates, p.processor.randomizableStates);
    EXPECT_EQ ((zu::RandomizableStateMap) other.processor.parameterRandomizableStates,
               (zu::RandomizableStateMap) p.processor.parameterRandomizableStates);

    // The document does name a flag, so an empty map afterwards shows that the version was looked
    // at before the entries were read.
    other.load (documentWith ("<RandomizableStates version=\"2\"><State paramID=\"a\" randomizable=\"0\"/></RandomizableStates>"));
    EXPECT_TRUE (other.processor.randomizableStates.empty()) << "a later version's flags are dropped";
    EXPECT_EQ (other.processor.parameterRandomizableStates.count ("inputGain"), 1u)
        << "a document without parameter flags keeps them";
}

// A preset carries the sound but none of the session: no slots, scale, tab, folders or settings.
// Loading it has to change the live sound and the current slot while the other slots stay as they
// were.
TEST_F (StateSerializerTest, PresetReplacesOnlyTheCurrentSlot)
{
    fillSixSlots (p);
    p.set ("compThreshold", -44.0f);
    p.processor.randomizableStates["compRatio"] = false;
    const auto preset = p.savePreset();
    const auto xml = unwrap (preset);
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("formatVersion"));
    EXPECT_EQ (childNames (*xml), juce::StringArray ({ "ParameterRandomizableStates", "GraphicEQSeeds", "WaveshaperCurve", "Modulation" }))
        << "the parameter flags travel with every preset, whether or not a state was saved before";

    // A ValueTree is a handle to shared data, so a plain copy would follow later changes to the
    // slot and compare equal to itself. The deep copy keeps the contents from before the load.
    const auto slotFive = p.processor.slotManager.getSlotState (5).createCopy();
    // Moves the live value away from the saved -44, so that its return can only come from the
    // preset.
    p.set ("compThreshold", -3.0f);
    p.loadPreset (preset);
    EXPECT_FLOAT_EQ (p.get ("compThreshold"), -44.0f);
    // Loading a preset also stores it into the current slot, 0 here, where values are kept
    // normalised.
    EXPECT_FLOAT_EQ (p.processor.slotManager.getSlotState (0)["compThreshold"],
                     p.parameter ("compThreshold").convertTo0to1 (-44.0f));
    EXPECT_TRUE (p.processor.slotManager.getSlotState (5).isEquivalentTo (slotFive));
    EXPECT_TRUE (p.processor.randomizableStates.empty()) << "after a preset every control is randomizable";
}

// A state can name any path, so the player may open only an absolute path to an existing regular
// file with audio in it. The cases each break one of these conditions, apart from the first.
TEST_F (StateSerializerTest, TestPlayerPathIsOpenedOnlyForARegularAudioFile)
{
    const auto folder = juce::File::createTempFile ("player");
    folder.createDirectory();
    const auto wav = folder.getChildFile ("take.wav");
    ASSERT_TRUE (zu::test::writeWavFixture (wav, 1, 100));
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("x");
#if JUCE_WINDOWS
    // Windows has no FIFOs in the file system; its device names are the files that never end.
    const juce::String endless = "\\\\.\\NUL";
#else
    // Opening a FIFO for reading normally blocks until someone writes to it. Its name ends in
    // .wav, so the extension cannot be what rules it out; the kind of file has to be checked
    // before opening.
    const auto fifo = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto endless = fifo.getFullPathName();
#endif

    struct Case
    {
        juce::String path;
        bool loads;
    };
    const Case cases[] = {
        { wav.getFullPathName(), true },
        { "take.wav", false },
        { "C:\\audio\\take.wav", false },
        { text.getFullPathName(), false },
        { endless, false },
        { folder.getFullPathName(), false },
        { folder.getChildFile ("gone.wav").getFullPathName(), false },
    };
    for (const auto& c : cases)
    {
        // A new processor for each path, so that a file loaded by an earlier case cannot stand in
        // for this one. Where nothing is opened, the current file is the empty juce::File.
        PreparedProcessor fresh;
        fresh.load (documentWith ("<AudioPlayer path=\"" + c.path + "\"/>"));
        EXPECT_EQ (fresh.processor.effectChain.testPlayer.getCurrentFile(), c.loads ? wav : juce::File()) << c.path;
    }
    folder.deleteRecursively();
}

// No audio block is processed here, so the requested switch stays pending and the save has to give
// up waiting on its own. The threshold set after the request then tells the live value, -35, from
// the earlier -25.
TEST_F (StateSerializerTest, SavingDuringASwitchWaitsThenStoresTheLiveValues)
{
    p.set ("compThreshold", -25.0f);
    p.processor.slotManager.requestSlot (1);
    p.set ("compThreshold", -35.0f);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto block = p.save();
    // Only a lower bound is checked, since a busy machine can stretch the wait but not shorten it.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 45.0);

    const auto xml = unwrap (block);
    // The switch has not happened, so the live values belong in slot 0, the slot still current.
    const auto* slot = xml->getChildByName ("ComparisonSlots")->getChildByName ("Slot0");
    ASSERT_NE (slot, nullptr);
    EXPECT_FLOAT_EQ ((float) slot->getDoubleAttribute ("compThreshold"), p.parameter ("compThreshold").convertTo0to1 (-35.0f));
}
} // namespace

// What a validator does with no audio running: random values (slot selections among them, which
// switch slots at once without audio), a save, other random values, a restore.
TEST_F (StateSerializerTest, EveryParameterComesBackFromARandomStateWhileTheAudioStandsStill)
{
    zu::test::letTheAudioStop();
    auto& all = p.processor.getParameters();
    // Fixed seeds make a failure repeatable, and the trace names the seed that caused it.
    for (const juce::int64 seed : { 1, 2, 3, 4 })
    {
        SCOPED_TRACE (seed);
        juce::Random random (seed);
        const auto randomise = [&]
        {
            for (auto* parameter : all)
                parameter->setValueNotifyingHost (random.nextFloat());
        };
        randomise();
        const auto saved = p.save();
        // The reference is read after one load, not from the random values themselves: switches
        // and choices snap to their steps, and the select parameters settle on a single slot.
        p.load (saved);
        std::vector<float> reference;
        for (auto* parameter : all)
            reference.push_back (parameter->getValue());
        // Scatters the values again so that the second load has something to restore. The small
        // tolerance below leaves room for the trip through real units and text.
        randomise();
        p.load (saved);
        for (int i = 0; i < all.size(); ++i)
            EXPECT_NEAR (all[i]->getValue(), reference[(size_t) i], 1.0e-4f) << dynamic_cast<juce::AudioProcessorParameterWithID*> (all[i])->paramID;
    }
}

// A host thread asks for a slot while no audio runs, so the message thread makes the switch; a host
// loads a state on another thread while that recall is under way: the state has the last word.
TEST_F (StateSerializerTest, AStateLoadedWhileTheMessageThreadRecallsASlotHasTheLastWordThreaded)
{
    zu::test::letTheAudioStop();
    auto& slots = p.processor.slotManager;
    // With the audio at rest these requests take effect at once. Visiting slot 2 and setting
    // inputGain there gives it a sound of its own before returning to slot 0, which the later
    // recall can bring back.
    slots.requestSlot (2);
    p.set ("inputGain", 6.0f);
    slots.requestSlot (0);
    ASSERT_EQ (slots.getCurrentSlot(), 0);
    // Slot parameters are left out, since a random value on one of them could switch slots and
    // spoil the arrangement just made.
    juce::Random random (5);
    for (auto* parameter : p.processor.getParameters())
        if (const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
            ! id.startsWith ("selectSlot") && ! id.startsWith ("snapshotSlot"))
            parameter->setValueNotifyingHost (random.nextFloat());
    // Without the first value the recall writes, so that the load never waits on that parameter's
    // listener lock, which the recall holds while it notifies.
    auto document = unwrap (p.save());
    auto* firstRecalledValue = document->getChildByAttribute ("id", "inputGain");
    ASSERT_NE (firstRecalledValue, nullptr);
    document->removeChildElement (firstRecalledValue, true);
    const auto state = wrapXml (*document);
    p.load (state); // switches and choices read back snapped
    const auto stateValues = p.normalisedValues();
    // The document no longer says anything about inputGain, so its value is left out of the
    // comparison at the end.
    const auto firstIndex = p.parameter ("inputGain").getParameterIndex();

    // The recall's first write starts the host's load and gives it time to finish, if nothing
    // holds it back, before the recall writes the rest of the slot.
    struct LoadDuringTheRecall : juce::AudioProcessorParameter::Listener
    {
        std::function<void()> onRecall;
        void parameterValueChanged (int, float) override
        {
            // Only a write made on the message thread counts, as that is where the recall runs.
            // Exchanging the function for nullptr before calling it makes it fire once; a second
            // call would assign to a std::thread that is still joinable, which ends the program.
            if (onRecall && juce::MessageManager::existsAndIsCurrentThread())
                std::exchange (onRecall, nullptr)();
        }
        void parameterGestureChanged (int, bool) override {}
    } trigger;
    std::thread host;
    trigger.onRecall = [&]
    {
        host = std::thread ([&]
                            { p.load (state); });
        // Sleeping inside the listener holds the recall between its first write and the rest,
        // which is the moment the host's load has to arrive in.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    };
    auto& firstRecalled = p.parameter ("inputGain");
    firstRecalled.addListener (&trigger);

    // Set from a thread other than the message thread, so the switch is left to an asynchronous
    // update. Joining at once makes sure that the request is in place before the next line carries
    // it out here.
    std::thread ([&]
                 { p.parameter ("selectSlotC").setValueNotifyingHost (1.0f); })
        .join();
    slots.handleUpdateNowIfNeeded();
    firstRecalled.removeListener (&trigger);
    // The thread exists only if the listener fired during the recall. Without this check a recall
    // that never ran would let the comparison below pass for nothing.
    ASSERT_TRUE (host.joinable()) << "the message thread recalled the slot";
    host.join();
    // Carries out any update still queued after the load, so that a late switch shows in the
    // values below instead of going unnoticed.
    slots.handleUpdateNowIfNeeded();

    // The loaded state was saved with slot 0 current, so the request for slot 2 must not survive
    // it.
    EXPECT_EQ (slots.getCurrentSlot(), 0);
    const auto values = p.normalisedValues();
    int differing = 0;
    for (size_t i = 0; i < values.size(); ++i)
        differing += (int) i != firstIndex && std::abs (values[i] - stateValues[i]) > 1.0e-6f ? 1 : 0;
    EXPECT_EQ (differing, 0);
}
