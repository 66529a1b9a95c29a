#include "StateTestSupport.h"

using zu::test::nested;
using zu::test::numbered;
using zu::test::PreparedProcessor;
using zu::test::wrapText;

// Crafted states and presets as a host or a shared project file could hand them over: they must
// neither hang nor overflow the stack of the thread that loads them, and what the processor keeps
// of them must be safe to write again.
namespace
{
using namespace std::chrono_literals;

enum class Reader
{
    state,
    preset
};

// Loads on a thread with a host's 1 MiB stack. The processor is shared with that thread, so that a
// load that hangs keeps what it uses; the caller then takes a fresh processor.
bool loadsInTime (const std::shared_ptr<PreparedProcessor>& p, const juce::MemoryBlock& block, Reader reader)
{
    return zu::test::finishesWithin (10s, [p, block, reader]
                                     {
                                         if (reader == Reader::state)
                                             p->load (block);
                                         else
                                             p->loadPreset (block); });
}

// Every document is refused as a whole: nothing the processor holds may change.
void expectRefusedEverywhere (const juce::StringArray& documents)
{
    auto p = std::make_shared<PreparedProcessor>();
    p->set ("compThreshold", -30.0f);
    auto reference = p->save();
    for (const auto& text : documents)
    {
        for (const auto reader : { Reader::state, Reader::preset })
        {
            SCOPED_TRACE (text.substring (0, 160).toStdString() + (reader == Reader::state ? " (state)" : " (preset)"));
            if (! loadsInTime (p, wrapText (text), reader))
            {
                ADD_FAILURE() << "the load did not finish";
                p = std::make_shared<PreparedProcessor>();
                p->set ("compThreshold", -30.0f);
                reference = p->save();
                continue;
            }
            EXPECT_FLOAT_EQ (p->get ("compThreshold"), -30.0f);
            EXPECT_EQ (p->save(), reference);
        }
    }
}

const juce::String slotsAround (const juce::String& slotModulation)
{
    return "<ComparisonSlots currentSlot=\"0\"><Slot0 compThreshold=\"0.5\"/><Slot1 compThreshold=\"0.25\"><SlotModulation>"
           + slotModulation + "</SlotModulation></Slot1></ComparisonSlots>";
}

TEST (StateHardeningTest, ProcessingInstructionsAndDoctypesNeverHangTheReader)
{
    const juce::String fortyBytes ("<Parameters><?p?>x</Parameters>");
    EXPECT_EQ (wrapText (fortyBytes).getSize(), 40u);

    const auto compThreshold = "<PARAM id=\"compThreshold\" value=\"-50\"/>";
    juce::String entities ("<!DOCTYPE Parameters [<!ENTITY a \"aaaaaaaaaaaaaaaa\">");
    for (char name = 'b'; name <= 'd'; ++name)
        entities << "<!ENTITY " << name << " \"" << juce::String::repeatedString (juce::String ("&") + (char) (name - 1) + ";", 16) << "\">";
    entities << "]>";

    expectRefusedEverywhere ({
        fortyBytes,
        juce::String ("<Parameters>") + compThreshold + " <?p?> x</Parameters>",
        juce::String ("<?xml version=\"1.0\"?> <Parameters>") + compThreshold + "<PARAM id=\"inputGain\" value=\"3\"><?pi data?>text</PARAM></Parameters>",
        juce::String ("<Parameters>") + compThreshold + "<Modulation><Global rate=\"2\"/><?p?>x</Modulation></Parameters>",
        juce::String ("<Parameters>") + compThreshold + "<Modulation><Parameter id=\"outputGain\"><?p?>x<ModulationSettings/></Parameter></Modulation></Parameters>",
        juce::String ("<Parameters>") + compThreshold + slotsAround ("<?p?>x") + "</Parameters>",
        juce::String ("<Parameters>") + compThreshold + "<RandomizableStates version=\"1\"><?p?>x</RandomizableStates></Parameters>",
        entities + "<Parameters><PARAM id=\"compThreshold\" value=\"&d;\"/></Parameters>",
        "<!DOCTYPE Parameters SYSTEM \"/dev/zero\"><Parameters>" + juce::String (compThreshold) + "</Parameters>",
    });
}

TEST (StateHardeningTest, DeepNestingIsRefusedWithoutOverflowingTheStack)
{
    juce::StringArray documents;
    for (const auto levels : { 3300, 10000, 25000 })
    {
        documents.add ("<Parameters>" + nested ("d", levels) + "</Parameters>");
        documents.add ("<Parameters><Modulation><Parameter id=\"outputGain\">" + nested ("ModulationSettings", levels) + "</Parameter></Modulation></Parameters>");
        documents.add ("<Parameters>" + slotsAround ("<Parameter id=\"outputGain\">" + nested ("M", levels) + "</Parameter>") + "</Parameters>");
        documents.add ("<Parameters><ParameterRandomizableStates>" + nested ("Randomizable", levels) + "</ParameterRandomizableStates></Parameters>");
    }
    documents.add ("<Parameters>" + juce::String::repeatedString ("<d>", 60000));
    expectRefusedEverywhere (documents);
}

// A megabyte of new names, each of which JUCE's parser would intern in its global pool: refused
// before they are parsed, however they are spread.
TEST (StateHardeningTest, DocumentsOfManyDistinctNamesAreRefused)
{
    const juce::String compThreshold ("<PARAM id=\"compThreshold\" value=\"-50\"/>");
    juce::String slots ("<ComparisonSlots currentSlot=\"0\">");
    for (int slot = 0; slot < 6; ++slot)
        slots << "<Slot" << slot << " compThreshold=\"0.5\"" << numbered (" s" + juce::String (slot) + "x#=\"1\"", 2000) << "/>";
    slots << "</ComparisonSlots>";

    expectRefusedEverywhere ({
        "<Parameters>" + compThreshold + numbered ("<e#/>", 100000) + "</Parameters>",
        "<Parameters>" + compThreshold + numbered ("<PARAM id=\"inputGain\" value=\"1\" a#=\"1\"/>", 30000) + "</Parameters>",
        "<Parameters>" + compThreshold + slots + "</Parameters>",
    });
}

// Slot modulation, slot snapshots and the randomizable-flag children are kept from a loaded state
// and written again by the next save, so only what was understood of them may be kept. Text followed
// by an element that has children is what makes JUCE's one-line writer crash.
TEST (StateHardeningTest, KeptSectionsAreRebuiltBeforeTheyAreWrittenAgain)
{
    const juce::String crashing = "<Parameters>" + slotsAround ("t<Global><x/></Global>") + "</Parameters>";
    const juce::String everything = "<Parameters>"
                                    + slotsAround ("text<Global rate=\"3\">g<x/></Global><Foreign><y>z</y></Foreign>"
                                                   "<Parameter id=\"outputGain\">t<ModulationSettings lfoEnabled=\"1\" lfoDepth=\"0.5\">s<Child/></ModulationSettings></Parameter>")
                                    + "<ParameterRandomizableStates>t<Randomizable paramID=\"inputGain\" randomizable=\"0\">r<z/></Randomizable>"
                                      "<Other><w/></Other></ParameterRandomizableStates>"
                                      "<RandomizableStates version=\"1\">t<State paramID=\"compRatio\" randomizable=\"0\"><q>v</q></State></RandomizableStates>"
                                      "</Parameters>";

    for (const auto& text : { crashing, everything })
    {
        SCOPED_TRACE (text.toStdString());
        PreparedProcessor p;
        p.load (wrapText (text));
        const auto saved = p.save();
        const auto preset = p.savePreset();
        const auto xml = zu::test::unwrap (saved);
        ASSERT_NE (xml, nullptr);

        // Nothing below the kept sections but the elements their writers make.
        const auto* slot = xml->getChildByName ("ComparisonSlots")->getChildByName ("Slot1");
        ASSERT_NE (slot, nullptr);
        ASSERT_EQ (slot->getNumChildElements(), 1);
        const auto* modulation = slot->getChildByName ("SlotModulation");
        ASSERT_NE (modulation, nullptr);
        for (const auto* child : modulation->getChildIterator())
        {
            EXPECT_TRUE (child->hasTagName ("Global") || child->hasTagName ("Parameter")) << child->getTagName();
            for (const auto* inner : child->getChildIterator())
            {
                EXPECT_TRUE (inner->hasTagName ("ModulationSettings"));
                EXPECT_EQ (inner->getNumChildElements(), 0);
            }
        }
        const auto presetXml = zu::test::unwrap (preset);
        ASSERT_NE (presetXml, nullptr);
        for (const auto* flags : { xml->getChildByName ("ParameterRandomizableStates"), presetXml->getChildByName ("ParameterRandomizableStates") })
        {
            ASSERT_NE (flags, nullptr);
            for (const auto* child : flags->getChildIterator())
            {
                EXPECT_TRUE (child->hasTagName ("Randomizable"));
                EXPECT_EQ (child->getNumChildElements(), 0);
            }
        }

        PreparedProcessor other;
        other.load (saved);
        EXPECT_EQ (other.save(), saved) << "what was kept reads back as it was written";

        if (text == everything)
        {
            EXPECT_EQ (p.processor.parameterRandomizableStates.at ("inputGain"), false);
            EXPECT_EQ (p.processor.randomizableStates.at ("compRatio"), false);
            // What was understood of the slot's modulation is still there when the slot is recalled.
            p.processor.slotManager.recallSlot (1);
            EXPECT_TRUE (p.processor.modulationManager.hasModulation ("outputGain"));
            EXPECT_FLOAT_EQ (p.processor.modulationManager.getEngine().getGlobalRate(), 3.0f);
        }
    }
}
} // namespace

TEST (StateHardeningTest, ASlotCrowdedWithForeignAttributesKeepsOnlyTheKeysSlotsHold)
{
    // Tens of thousands of attributes made the load and, worse, every later save quadratic.
    const juce::String text = "<Parameters><ComparisonSlots currentSlot=\"0\"><Slot0 compThreshold=\"0.5\"/>"
                              "<Slot1 compThreshold=\"0.25\" _waveshaperCurve=\"0\""
                              + numbered (" x#=\"1\"", 60000) + "/></ComparisonSlots></Parameters>";
    PreparedProcessor p;
    p.load (wrapText (text));
    const auto xml = zu::test::unwrap (p.save());
    ASSERT_NE (xml, nullptr);
    const auto* slot = xml->getChildByName ("ComparisonSlots")->getChildByName ("Slot1");
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (slot->getStringAttribute ("compThreshold"), "0.25");
    EXPECT_TRUE (slot->hasAttribute ("_waveshaperCurve")) << "a section's key is one of ours";
    EXPECT_FALSE (slot->hasAttribute ("x0"));
    EXPECT_FALSE (slot->hasAttribute ("x59999"));
    EXPECT_LT (slot->getNumAttributes(), 2000);
}

// The bench's case: a host's state of about 1 MB whose slot is crowded with foreign attributes, with
// our values before, among and after them and beside the slots. Only the crowd is dropped.
TEST (StateHardeningTest, ACrowdedSlotLosesOnlyTheForeignAttributesAroundItsValues)
{
    const auto crowd = [] (int first, int count)
    { return numbered (" x#=\"1\"", count, first); };
    juce::String text ("<Parameters formatVersion=\"1\"><PARAM id=\"compThreshold\" value=\"-20\"/>");
    text << "<PARAM id=\"inputGain\" value=\"3\"" << crowd (0, 4000) << "/>";
    text << "<ComparisonSlots currentSlot=\"0\"><Slot0 compThreshold=\"0.5\"/>";
    text << "<Slot1 compThreshold=\"0.25\"" << crowd (0, 40000) << " compRatio=\"0.75\"" << crowd (40000, 40000) << " _waveshaperCurve=\"0\">";
    text << "<SlotModulation><Parameter id=\"outputGain\"><ModulationSettings lfoEnabled=\"1\" lfoDepth=\"0.5\"/></Parameter></SlotModulation></Slot1>";
    text << "<Slot2 compRatio=\"0.125\"/></ComparisonSlots><PARAM id=\"outputGain\" value=\"-6\"/></Parameters>";
    PreparedProcessor p;
    p.load (wrapText (text));

    EXPECT_FLOAT_EQ (p.get ("compThreshold"), -20.0f);
    EXPECT_FLOAT_EQ (p.get ("inputGain"), 3.0f) << "a crowded element keeps its first attributes too";
    EXPECT_FLOAT_EQ (p.get ("outputGain"), -6.0f);

    const auto slot = p.processor.slotManager.getSlotState (1);
    ASSERT_TRUE (slot.isValid());
    EXPECT_EQ (slot.getNumProperties(), 3);
    EXPECT_EQ (slot["compThreshold"].toString(), "0.25");
    EXPECT_EQ (slot["compRatio"].toString(), "0.75");
    EXPECT_EQ (slot["_waveshaperCurve"].toString(), "0");
    ASSERT_NE (p.processor.slotManager.getSlotModulation (1), nullptr);
    EXPECT_EQ (p.processor.slotManager.getSlotState (2)["compRatio"].toString(), "0.125");

    const auto saved = p.save();
    PreparedProcessor other;
    other.load (saved);
    EXPECT_EQ (other.save(), saved);
}
