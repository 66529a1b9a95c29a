#include <gtest/gtest.h>
#if JUCE_LINUX || defined(__linux__)
#include <dlfcn.h>
#endif
#include <juce_audio_processors/juce_audio_processors.h>
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace juce
{
// JUCE's own Linux message-queue step, not declared in its public headers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Runs the message loop for a while, as a host's event loop would between two user actions.
void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
}

#if JUCE_LINUX
int ignoreXError (void*, void*)
{
    return 0;
}
#endif

// Hosts install a forgiving X error handler; without a window manager (Xvfb) some of JUCE's window
// hints fail, and Xlib's default handler would end the program.
void tolerateXErrorsLikeAHost()
{
#if JUCE_LINUX
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        if (auto* setHandler = reinterpret_cast<void* (*) (int (*) (void*, void*))> (dlsym (x11, "XSetErrorHandler")))
            setHandler (ignoreXError);
#endif
}

struct LayoutRow
{
    juce::String id, name;
};

std::vector<LayoutRow> readLayoutTable()
{
    std::vector<LayoutRow> rows;
    juce::StringArray lines;
    juce::File (VELMORIC2_LAYOUT_TABLE).readLines (lines);
    for (const auto& line : lines)
    {
        if (line.startsWith ("#") || line.trim().isEmpty())
            continue;
        const auto cells = juce::StringArray::fromTokens (line, "\t", "");
        rows.push_back ({ cells[1], cells[2] });
    }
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

// The editor scale the plug-in's own state holds, read from the host's copy of that state.
double storedUiScale (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    const auto outer = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    const auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock own;
    if (component == nullptr || ! own.fromBase64Encoding (component->getAllSubText()))
        return -1.0;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    const auto* scale = xml != nullptr ? xml->getChildByName ("UIScale") : nullptr;
    return scale != nullptr ? scale->getDoubleAttribute ("factor", -1.0) : -1.0;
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
    ASSERT_EQ (rows.size(), 621u);

    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), 622);
    for (int i = 0; i < 621; ++i)
        EXPECT_EQ (params[i]->getName (128), rows[(size_t) i].name) << "index " << i;
    EXPECT_EQ (params[621]->getName (128), "Bypass");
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

        window.removeChildComponent (editor.get());
        editor.reset();
        window.removeFromDesktop();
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

        window.removeChildComponent (editor.get());
        editor.reset();
        window.removeFromDesktop();
        pumpFor (100);
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
