/*
 * Runs whole audio processors to show that modulation stays with its own processor and that
 * processing allocates no memory. The suite points HOME at a temporary directory before a
 * processor is built, and each test prepares its processors before setting modulation through
 * their manager. Audio is then pushed block by block with processAndMeasure, and the tests look at
 * output levels, engine state and the allocation count.
 */
#include <gtest/gtest.h>

#include "ModulationTestHelpers.h"
#include "core/ZuEffectAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestPlatform.h"

#include <cstdlib>

using namespace zu::test;

namespace
{
constexpr int blockSize = 256;

// Real processors; the settings store they read lives under a temporary HOME.
class ProcessorModulationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // TemporaryFile supplies just a path, so the directory has to be created before HOME is
        // pointed at it.
        home = std::make_unique<juce::TemporaryFile>();
        home->getFile().createDirectory();
        zu::test::useFreshHome (home->getFile());
    }

    static void TearDownTestSuite() { home.reset(); }

    static void prepare (ZuEffectAudioProcessor& p)
    {
        p.setPlayConfigDetails (2, 2, testSampleRate, blockSize);
        p.prepareToPlay (testSampleRate, blockSize);
    }

    // Refills the buffer on each call because processBlock overwrites it in place, and returns the
    // peak of the left channel.
    static float processAndMeasure (ZuEffectAudioProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, blockSize);
        p.processBlock (buffer, midi);
        return buffer.getMagnitude (0, 0, blockSize);
    }

    static inline std::unique_ptr<juce::TemporaryFile> home;
};
} // namespace

TEST_F (ProcessorModulationTest, TwoProcessorsNeverShareModulation)
{
    ZuEffectAudioProcessor modulated, plain;
    prepare (modulated);
    prepare (plain);

    // A square wave is at full swing in both halves of its cycle, so the offset's size can be
    // checked in each block without knowing the phase; its sign may flip.
    auto s = lfoSettings (4, 1.0f);
    s.rate = 1.0f;
    modulated.modulationManager.setSettings ("outputGain", s);
    modulated.modulationManager.getEngine().setGlobalRate (0.5f);
    plain.modulationManager.getEngine().setGlobalRate (40.0f);

    // Value holders find their own processor's engine through the parameter store they attach to.
    zu::dsp::ModulatedParameter fromModulated, fromPlain;
    fromModulated.attach (&modulated.parameters, "outputGain");
    fromPlain.attach (&plain.parameters, "outputGain");

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Array<float> modulatedLevels, plainLevels;
    for (int block = 0; block < 100; ++block)
    {
        modulatedLevels.add (processAndMeasure (modulated, buffer, midi));
        plainLevels.add (processAndMeasure (plain, buffer, midi));
        EXPECT_EQ (std::abs (fromModulated.getModulatedValue()), 24.0f) << block;
        EXPECT_EQ (fromPlain.getModulatedValue(), 0.0f) << block;
    }

    EXPECT_EQ (plain.modulationManager.getEngine().getModulationOffset ("outputGain"), 0.0f);
    EXPECT_FALSE (plain.modulationManager.getEngine().hasModulator ("outputGain"));
    EXPECT_EQ (modulated.modulationManager.getEngine().getGlobalRate(), 0.5f);
    EXPECT_EQ (plain.modulationManager.getEngine().getGlobalRate(), 40.0f);
    EXPECT_NEAR (plainLevels.getLast(), 0.25f, 1.0e-3f);
    // Compares the distance from the plain level, as the square may be raising or lowering the
    // gain when the run ends.
    EXPECT_GT (std::abs (modulatedLevels.getLast() - 0.25f), 0.1f);
}

TEST_F (ProcessorModulationTest, ProcessingWithModulationRunningAllocatesNothing)
{
    ZuEffectAudioProcessor p;
    prepare (p);
    auto& manager = p.modulationManager;
    for (auto* id : { "outputGain", "outputPan", "reverbMix", "compThreshold", "testPlayerGain" })
    {
        // The id's length picks the waveform: outputGain has 10 letters and gets 1, compThreshold
        // has 13 and gets 4.
        auto s = lfoSettings (juce::String (id).length() % 9, 0.5f);
        s.envEnabled = true;
        s.smoothing = 0.3f;
        manager.setSettings (id, s);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Lets one-time allocations of the first block happen before counting starts.
    processAndMeasure (p, buffer, midi);
    // Left pending on purpose, so that taking over new settings falls within the counted blocks.
    manager.setSettings ("outputGain", lfoSettings (2));

    AllocationCounter counter;
    for (int block = 0; block < 50; ++block)
        processAndMeasure (p, buffer, midi);
    EXPECT_EQ (counter.count(), 0u);
    // outputGain has just lost its envelope, but the other four records still have theirs and need
    // the input.
    EXPECT_TRUE (manager.getEngine().needsInputAudio());
}
