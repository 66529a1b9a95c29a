#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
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

TEST_F (Vst3Host, TheOneProgramIsNamedDefault)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getNumPrograms(), 1);
    EXPECT_EQ (instance->getProgramName (0), "Default");
    EXPECT_EQ (instance->getCurrentProgram(), 0);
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

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
