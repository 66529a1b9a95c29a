#include <gtest/gtest.h>

#include "core/SettingsManager.h"
#include "support/ProcessorDriver.h"
#include "support/TemporaryFolder.h"

#include <cmath>

// Both loopers driven through the whole processor: the real parameter layout, processBlock and the
// settings store's looper mode, as a host and the editor reach them.
namespace
{
constexpr int looperBlock = 512;
constexpr int takeBlocks = 12;
constexpr int takeLength = looperBlock * takeBlocks;

float takeSignal (int ch, int64_t i) { return 0.2f * (float) std::sin (0.013 * (double) i + 0.5 * ch); }
float silence (int, int64_t) { return 0.0f; }

class ProcessorLooperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousMode = zu::SettingsManager::getInstance().getLooperMode();
        // At 1x the amplifier's bypass carries no oversampling latency, so a take lines up with its input.
        d.processor.setOversamplingFactor (0);
    }
    void TearDown() override
    {
        zu::SettingsManager::getInstance().storeLooperMode (previousMode);
        folder.deleteRecursively();
    }

    // A momentary button: pressed by a rising edge, released at once, as the panels do.
    void press (const char* id)
    {
        d.set (id, 1.0f);
        d.set (id, 0.0f);
    }

    void recordTake (const char* recordId)
    {
        press (recordId);
        d.run (takeLength, looperBlock, 0, takeSignal);
        press (recordId);
    }

    // Reads back a saved WAV and checks it holds the take within 24-bit precision.
    void expectSavedTake (const juce::File& file, const juce::AudioBuffer<float>& take)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr) << file.getFullPathName();
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_DOUBLE_EQ (reader->sampleRate, 48000.0);
        ASSERT_EQ (reader->lengthInSamples, take.getNumSamples());
        juce::AudioBuffer<float> read ((int) reader->numChannels, take.getNumSamples());
        reader->read (&read, 0, take.getNumSamples(), 0, true, true);
        for (int ch = 0; ch < take.getNumChannels(); ++ch)
            for (int i = 0; i < take.getNumSamples(); i += 97)
                ASSERT_NEAR (read.getSample (ch, i), take.getSample (ch, i), 1.0e-6f) << "channel " << ch << " sample " << i;
    }

    zu::test::ProcessorDriver d { 2, 48000.0, looperBlock };
    int previousMode = 1;
    juce::File folder = zu::test::uniqueTemporaryFolder ("velmoric2-looper-take");
};
} // namespace

// The store decides which looper runs; the "looperMode" parameter does not move the audio path.
TEST_F (ProcessorLooperTest, LooperKindFollowsTheSettingsStoreNotTheParameterThreaded)
{
    const zu::SettingsManager fresh (folder.getChildFile ("none.json"));
    EXPECT_EQ (fresh.getLooperMode(), 1) << "a store starts on the advanced looper";
    EXPECT_EQ (d.processor.parameters.getParameter ("looperMode")->getValue(), 0.0f) << "while the parameter starts on 0";

    struct Case
    {
        int storeMode;
        float parameterMode;
        bool advancedRuns;
    };
    const Case cases[] = { { 1, 0.0f, true }, { 0, 1.0f, false }, { 0, 0.0f, false }, { 1, 1.0f, true } };
    auto& chain = d.processor.effectChain;
    for (const auto& c : cases)
    {
        d.processor.setLooperMode (c.storeMode);
        d.set ("looperMode", c.parameterMode);
        ASSERT_EQ (zu::SettingsManager::getInstance().getLooperMode(), c.storeMode);

        press ("looperRecord");
        press ("advLoopRecord");
        d.run (4 * looperBlock, looperBlock, 0, takeSignal);
        press ("looperRecord");
        press ("advLoopRecord");

        const int simpleLength = chain.looper.recordedLength.load();
        const int advancedLength = chain.advancedLooper.getSlot (0).recordedLength.load();
        EXPECT_EQ (advancedLength, c.advancedRuns ? 4 * looperBlock : 0) << "store mode " << c.storeMode;
        EXPECT_EQ (simpleLength, c.advancedRuns ? 0 : 4 * looperBlock) << "store mode " << c.storeMode;
    }
}

// A restored state carries the looper mode into the process-wide store, so the restored kind runs.
TEST_F (ProcessorLooperTest, RestoredStateMovesTheAudioPathToItsLooperThreaded)
{
    d.processor.setLooperMode (0);
    juce::MemoryBlock simpleState;
    d.processor.getStateInformation (simpleState);
    d.processor.setLooperMode (1);

    d.processor.setStateInformation (simpleState.getData(), (int) simpleState.getSize());
    EXPECT_EQ (zu::SettingsManager::getInstance().getLooperMode(), 0);

    press ("looperRecord");
    d.run (2 * looperBlock, looperBlock, 0, takeSignal);
    EXPECT_EQ (d.processor.effectChain.looper.recordedLength.load(), 2 * looperBlock);
    EXPECT_EQ (d.processor.effectChain.advancedLooper.getSlot (0).recordedLength.load(), 0);

    // A processor made later takes the store's mode too (hosts make one per scan or instance).
    zu::test::ProcessorDriver second { 2, 48000.0, looperBlock };
    second.set ("looperRecord", 1.0f);
    second.run (looperBlock, looperBlock, 0, takeSignal);
    EXPECT_EQ (second.processor.effectChain.looper.recordedLength.load(), looperBlock);
}

// Record, play back and save a take with the simple looper, all through processBlock.
TEST_F (ProcessorLooperTest, SimpleLooperRecordsPlaysAndSavesATakeThreaded)
{
    d.processor.setLooperMode (0);
    auto& looper = d.processor.effectChain.looper;
    const auto dry = d.run (takeLength, looperBlock, 0, takeSignal); // what reaches the looper unrecorded
    d.position = 0;

    recordTake ("looperRecord");
    ASSERT_EQ (looper.state.load(), zu::dsp::Looper::idle);
    ASSERT_EQ (looper.recordedLength.load(), takeLength);
    for (int i = 0; i < takeLength; i += 101)
        ASSERT_NEAR (looper.loopBuffer.getSample (0, i), dry[(size_t) i], 1.0e-4f) << "the take is what reached the looper";

    press ("looperPlay");
    ASSERT_EQ (looper.state.load(), zu::dsp::Looper::playing);
    const auto played = d.run (takeLength + 3 * looperBlock, looperBlock, 0, silence);
    for (int i = 0; i < takeLength - 600; i += 53)
        ASSERT_NEAR (played[(size_t) i], dry[(size_t) i], 2.0e-3f) << "played back at sample " << i;
    float wrapped = 0.0f;
    for (int i = takeLength; i < takeLength + 3 * looperBlock; ++i)
        wrapped = std::max (wrapped, std::abs (played[(size_t) i]));
    EXPECT_GT (wrapped, 0.05f) << "the loop wraps and keeps playing";

    press ("looperPlay");
    EXPECT_EQ (looper.state.load(), zu::dsp::Looper::idle);

    juce::AudioBuffer<float> take (2, takeLength);
    for (int ch = 0; ch < 2; ++ch)
        take.copyFrom (ch, 0, looper.loopBuffer, ch, 0, takeLength);
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("take.wav");
    ASSERT_TRUE (looper.saveRecording (file));
    expectSavedTake (file, take);
}

// The same take on the advanced looper: slot 1 records and plays through the parameters, and
// saving one slot, all slots and the mixdown writes it.
TEST_F (ProcessorLooperTest, AdvancedLooperRecordsPlaysAndSavesATakeThreaded)
{
    d.processor.setLooperMode (1);
    auto& looper = d.processor.effectChain.advancedLooper;
    const auto dry = d.run (takeLength, looperBlock, 0, takeSignal);
    d.position = 0;

    recordTake ("advLoopRecord");
    auto& slot = looper.getSlot (0);
    ASSERT_EQ (slot.state.load(), 0);
    ASSERT_EQ (slot.recordedLength.load(), takeLength);

    press ("advLoopPlay");
    ASSERT_EQ (slot.state.load(), 2);
    const auto played = d.run (takeLength, looperBlock, 0, silence);
    for (int i = 0; i < takeLength - 600; i += 53)
        ASSERT_NEAR (played[(size_t) i], dry[(size_t) i], 2.0e-3f) << "played back at sample " << i;

    press ("advLoopSlotNext");
    EXPECT_EQ (looper.activeSlot.load(), 1) << "a recorded slot 1 makes slot 2 selectable";
    press ("advLoopPlay");
    EXPECT_EQ (looper.getSlot (1).state.load(), 0) << "an empty slot does not start";

    juce::AudioBuffer<float> take (2, takeLength);
    for (int ch = 0; ch < 2; ++ch)
        take.copyFrom (ch, 0, slot.slotBuffer, ch, 0, takeLength);
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (looper.saveSlot (0, folder.getChildFile ("one.wav")));
    expectSavedTake (folder.getChildFile ("one.wav"), take);
    ASSERT_TRUE (looper.saveAllSlots (folder));
    expectSavedTake (folder.getChildFile ("slot_1.wav"), take);
    EXPECT_FALSE (folder.getChildFile ("slot_2.wav").exists());
    ASSERT_TRUE (looper.saveMixdown (folder.getChildFile ("mix.wav")));
    expectSavedTake (folder.getChildFile ("mix.wav"), take);
}
