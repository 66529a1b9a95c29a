#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <map>
#include <numeric>
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include "Vst3HostSupport.h"

namespace
{
using vst3_host_support::closeEditor;
using vst3_host_support::ownState;
using vst3_host_support::pumpFor;
using vst3_host_support::tolerateXErrorsLikeAHost;

struct LayoutRow
{
    juce::String id, name, kind;
    double start = 0.0, end = 1.0;
};

std::vector<LayoutRow> readLayoutTable()
{
    std::vector<LayoutRow> rows;
    for (const auto& cells : vst3_host_support::readLayoutCells())
        rows.push_back ({ cells[1], cells[2], cells[3], cells[4].getDoubleValue(), cells[5].getDoubleValue() });
    return rows;
}

class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, VELMORIC2_VST3_PATH);
        ASSERT_EQ (found.size(), 1) << "no plug-in in " << VELMORIC2_VST3_PATH;
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};

float sine (int i) { return 0.25f * std::sin ((float) i * 0.05f); }

// The editor scale the plug-in's own state holds.
double storedUiScale (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    const auto xml = ownState (state);
    const auto* scale = xml != nullptr ? xml->getChildByName ("UIScale") : nullptr;
    return scale != nullptr ? scale->getDoubleAttribute ("factor", -1.0) : -1.0;
}

// What a host does when it reopens a session: it saves the state, restores it and then reads every
// parameter back from the plug-in. Returns the plug-in's own document in that state.
std::unique_ptr<juce::XmlElement> saveAndReopen (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    instance.setStateInformation (state.getData(), (int) state.getSize());
    pumpFor (20);
    return ownState (state);
}

// The number a state attribute holds; NaN and the infinities are written as words.
double numberIn (const juce::String& text)
{
    const auto word = text.trim().toLowerCase();
    if (word.contains ("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (word.contains ("inf"))
        return (word.startsWithChar ('-') ? -1.0 : 1.0) * std::numeric_limits<double>::infinity();
    return word.getDoubleValue();
}

// False for a NaN too.
bool withinRange (double value, double start, double end)
{
    return value >= start && value <= end;
}

std::string countsByKind (const std::map<juce::String, int>& counts)
{
    std::string text;
    for (const auto& [kind, count] : counts)
        text.append (" ").append (kind.toStdString()).append (": ").append (std::to_string (count));
    return text;
}

// A stereo sine rendered through the instance in blocks of the given lengths, one after another.
juce::AudioBuffer<float> renderInBlocks (juce::AudioPluginInstance& instance, const std::vector<int>& blocks)
{
    const auto total = std::accumulate (blocks.begin(), blocks.end(), 0);
    juce::AudioBuffer<float> whole (2, total);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            whole.setSample (ch, i, sine (i));

    juce::MidiBuffer midi;
    int start = 0;
    for (const auto length : blocks)
    {
        juce::AudioBuffer<float> block (2, length);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, whole, ch, start, length);
        instance.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            whole.copyFrom (ch, start, block, ch, 0, length);
        start += length;
    }
    return whole;
}

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = buffer.getSample (ch, i);
            peak = std::isfinite (x) ? std::max (peak, std::abs (x)) : std::numeric_limits<float>::infinity();
        }
    return peak;
}
} // namespace

TEST_F (Vst3Host, DescriptorNamesTheProductVendorVersionAndCategories)
{
    EXPECT_EQ (description.name, "velmoric2");
    EXPECT_EQ (description.manufacturerName, "quorvand lumetra");
    EXPECT_EQ (description.version, "2.02");
    EXPECT_EQ (description.category, "Fx|Analyzer|Delay|Distortion|Dynamics|Eq|Filter|Pitch Shift|Reverb|Stereo|Tools");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (Vst3Host, HostSeesEveryParameterInLayoutOrderPlusTheWrappersBypass)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto rows = readLayoutTable();
    ASSERT_FALSE (rows.empty());
    const auto layoutSize = (int) rows.size();

    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), layoutSize + 1);
    for (int i = 0; i < layoutSize; ++i)
        EXPECT_EQ (params[i]->getName (128), rows[(size_t) i].name) << "index " << i;
    EXPECT_EQ (params[layoutSize]->getName (128), "Bypass");
}

// JUCE's host reads program names only behind a program-change parameter, which a single program
// does not get; validators read the VST3 program list itself, as this test does.
TEST_F (Vst3Host, TheOneProgramInTheProgramListIsNamedDefault)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = static_cast<Steinberg::Vst::IComponent*> (client.getIComponentPtr()); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    instance->getExtensions (visitor);
    auto* component = visitor.component;
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units), Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    EXPECT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))), "Default");
    units->release();
}

TEST_F (Vst3Host, ProcessesAStereoBlockAndKeepsItFinite)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, sine (block * 512 + i));
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
                peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
            }
    }
    EXPECT_GT (peak, 0.1f) << "the default settings pass the signal";
    instance->releaseResources();
}

TEST_F (Vst3Host, StateRoundTripsBetweenInstances)
{
    auto first = createInstance();
    auto second = createInstance();
    ASSERT_TRUE (first != nullptr && second != nullptr);

    auto* gain = first->getParameters()[1]; // "Output Gain"
    gain->setValueNotifyingHost (0.75f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);
    second->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_NEAR (second->getParameters()[1]->getValue(), 0.75f, 1.0e-4f);
    EXPECT_NEAR (second->getParameters()[0]->getValue(), first->getParameters()[0]->getValue(), 1.0e-6f);
}

// What a validator checks at its strictest: random values, a save, other random values, a restore;
// every parameter the host sees must come back as saved, whatever the seed.
TEST_F (Vst3Host, EveryParameterComesBackFromAStateSavedWithRandomValues)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto rows = readLayoutTable();
    const auto& params = instance->getParameters();
    ASSERT_EQ ((size_t) params.size(), rows.size() + 1);

    const auto randomise = [&params] (juce::Random& random)
    {
        for (int i = 0; i < params.size() - 1; ++i)
            params[i]->setValue (random.nextFloat());
    };
    for (const juce::int64 seed : { 1, 2, 3, 4 })
    {
        SCOPED_TRACE (seed);
        juce::Random random (seed);
        randomise (random);
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        // The host keeps the unsnapped numbers it set; after a first restore it reads what the
        // plug-in holds (a parameter that is not restored keeps the host's number, and is caught).
        instance->setStateInformation (state.getData(), (int) state.getSize());
        std::vector<float> saved;
        for (int i = 0; i < params.size() - 1; ++i)
            saved.push_back (params[i]->getValue());

        randomise (random);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        for (size_t i = 0; i < saved.size(); ++i)
            EXPECT_NEAR (params[(int) i]->getValue(), saved[i], 1.0e-4f) << rows[i].id << " not restored";
    }
}

// VST3 forbids blocks longer than the maxSamplesPerBlock a host announced, yet some hosts send them:
// they must come out as if the host had kept to its size, with nothing written past a buffer.
TEST_F (Vst3Host, BlocksLongerThanTheAnnouncedSizeAreProcessedInOrder)
{
    auto reference = createInstance();
    auto oversized = createInstance();
    ASSERT_TRUE (reference != nullptr && oversized != nullptr);
    reference->prepareToPlay (48000.0, 512);
    oversized->prepareToPlay (48000.0, 512);

    // 16 and 17 times the announced size among them; the same samples as 44 blocks of 512.
    const auto expected = renderInBlocks (*reference, std::vector<int> (44, 512));
    const auto output = renderInBlocks (*oversized, { 4096, 8192, 512, 8704, 1024 });
    float largestDifference = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            largestDifference = std::max (largestDifference, std::abs (output.getSample (ch, i) - expected.getSample (ch, i)));
    EXPECT_GT (peakOf (expected), 0.1f);
    EXPECT_LE (largestDifference, 1.0e-6f);

    // A second each of the lengths a careless host was seen to send.
    for (const auto length : { 513, 4096, 8192 })
    {
        SCOPED_TRACE (length);
        const auto run = renderInBlocks (*oversized, std::vector<int> ((size_t) (48000 / length + 1), length));
        const auto peak = peakOf (run);
        EXPECT_GT (peak, 0.1f);
        EXPECT_LT (peak, 2.0f);
    }
}

// A host value that is not a number leaves the parameter as it is; one outside 0..1 is clamped.
// Checked, for each kind of parameter, in the saved state and in what the host reads back after
// restoring it (until then a host shows its own copy of the value it sent).
TEST_F (Vst3Host, HostValuesThatAreNotNumbersOrOutOfRangeAreNeitherHeldNorSaved)
{
    const auto rows = readLayoutTable();
    std::map<juce::String, size_t> rowOf;
    for (size_t i = 0; i < rows.size(); ++i)
        rowOf[rows[i].id] = i;

    struct Probe
    {
        const char* id;
        float before;
    };
    // One parameter of each kind (float, int, bool, choice), away from the ends; the switch on.
    const Probe probes[] { { "outputGain", 0.3f }, { "phaserStages", 0.3f }, { "compEnabled", 1.0f }, { "flangerMode", 0.5f } };
    const auto infinity = std::numeric_limits<float>::infinity();

    for (const auto hostValue : { std::numeric_limits<float>::quiet_NaN(), infinity, -infinity, 2.0f, -1.0f, 1.0e30f })
    {
        SCOPED_TRACE (hostValue);
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (48000.0, 512);
        const auto& params = instance->getParameters();
        // The host passes a value to the edit controller at once and to the processor with the next block.
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        const auto deliver = [&]
        {
            block.clear();
            instance->processBlock (block, midi);
            pumpFor (50);
        };

        for (const auto& probe : probes)
            params[(int) rowOf.at (probe.id)]->setValue (probe.before);
        deliver();
        for (const auto& probe : probes)
            params[(int) rowOf.at (probe.id)]->setValue (hostValue);
        deliver();

        auto document = saveAndReopen (*instance);
        ASSERT_NE (document, nullptr);
        for (const auto& probe : probes)
        {
            const auto& row = rows[rowOf.at (probe.id)];
            const auto expected = std::isnan (hostValue) ? probe.before : juce::jlimit (0.0f, 1.0f, hostValue);
            const auto* saved = document->getChildByAttribute ("id", probe.id);
            ASSERT_NE (saved, nullptr) << probe.id;
            EXPECT_NEAR (numberIn (saved->getStringAttribute ("value")), row.start + expected * (row.end - row.start), 1.0e-3) << probe.id;
            EXPECT_NEAR (params[(int) rowOf.at (probe.id)]->getValue(), expected, 1.0e-5f) << probe.id;
        }

        // Every parameter at once, as the host that found the fault did.
        for (size_t i = 0; i < rows.size(); ++i)
            params[(int) i]->setValue (hostValue);
        deliver();
        document = saveAndReopen (*instance);
        ASSERT_NE (document, nullptr);

        std::map<juce::String, int> reported, saved;
        for (size_t i = 0; i < rows.size(); ++i)
            if (! withinRange (params[(int) i]->getValue(), 0.0, 1.0))
                ++reported[rows[i].kind];
        // Range ends as the plug-in's floats hold them may lie just outside the table's (-0.3f < -0.3).
        for (auto* param : document->getChildWithTagNameIterator ("PARAM"))
            if (const auto it = rowOf.find (param->getStringAttribute ("id")); it != rowOf.end())
                if (const auto& row = rows[it->second]; ! withinRange (numberIn (param->getStringAttribute ("value")), row.start - 1.0e-6 * (row.end - row.start), row.end + 1.0e-6 * (row.end - row.start)))
                    ++saved[rows[it->second].kind];
        // The comparison slots keep normalised values.
        if (const auto* slots = document->getChildByName ("ComparisonSlots"))
            for (const auto* slot : slots->getChildIterator())
                for (int a = 0; a < slot->getNumAttributes(); ++a)
                    if (const auto it = rowOf.find (slot->getAttributeName (a)); it != rowOf.end())
                        if (! withinRange (numberIn (slot->getAttributeValue (a)), 0.0, 1.0))
                            ++saved[rows[it->second].kind];
        EXPECT_TRUE (reported.empty()) << "non-numbers or values outside 0..1 read back:" << countsByKind (reported);
        EXPECT_TRUE (saved.empty()) << "non-numbers or values out of range saved:" << countsByKind (saved);
    }
}

TEST_F (Vst3Host, OpensTheEditorEmbeddedAndClosesItCleanly)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    tolerateXErrorsLikeAHost();

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    for (int round = 0; round < 2; ++round)
    {
        juce::Component window;
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
        pumpFor (500);

        EXPECT_GE (editor->getWidth(), 700);
        EXPECT_LE (editor->getWidth(), 2800);
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1400.0 / 930.0, 0.01);
        EXPECT_EQ (instance->getActiveEditor(), editor.get());

        closeEditor (window, editor);
        pumpFor (100);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }
}

// The order some Linux hosts embed in: the editor's window first sits in a small parent whose size
// the host passes on, and gets the size the view asked for only a moment later (or never). That
// passing size must not become the stored scale: the editor reopens at the scale it opened with,
// and a host that keeps less room gets an editor of its size.
TEST_F (Vst3Host, AnEditorFirstEmbeddedInASmallParentOpensAndReopensAtItsScale)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    tolerateXErrorsLikeAHost();

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    struct Step
    {
        const char* name;
        juce::Rectangle<int> parentFirst;
        bool thenTheAskedSize;
    };
    // JUCE's host sends its size again when the editor closes: one kept small until then is the
    // host's real room, which the CLAP test covers apart.
    const Step steps[] {
        { "briefly small", { 320, 200 }, true },
        { "less room", { 1050, 698 }, false },
    };
    juce::Rectangle<int> firstAsked;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        juce::Component window;
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        const auto asked = editor->getLocalBounds();
        if (firstAsked.isEmpty())
            firstAsked = asked;
        EXPECT_EQ (asked, firstAsked) << "the stored scale is the one it opened with";

        window.setSize (step.parentFirst.getWidth(), step.parentFirst.getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
        editor->setSize (step.parentFirst.getWidth(), step.parentFirst.getHeight());
        const auto scaleBefore = storedUiScale (*instance);
        pumpFor (400);
        EXPECT_DOUBLE_EQ (storedUiScale (*instance), scaleBefore) << "a size the host passes on while the editor opens is not the user's";
        if (step.thenTheAskedSize)
        {
            window.setSize (asked.getWidth(), asked.getHeight());
            editor->setSize (asked.getWidth(), asked.getHeight());
            pumpFor (200);
            EXPECT_EQ (editor->getLocalBounds(), asked);
        }
        else if (step.parentFirst.getWidth() >= 700)
        {
            EXPECT_EQ (editor->getWidth(), step.parentFirst.getWidth()) << "the editor takes the room the host keeps";
        }

        closeEditor (window, editor);
        pumpFor (100);
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
