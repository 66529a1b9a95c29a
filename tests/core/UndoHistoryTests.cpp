#include "StateTestSupport.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuRandomizableSlider.h"
#include "support/MessagePump.h"

#include <thread>

using zu::test::PreparedProcessor;

namespace
{
// What an editor control does for one edit: a gesture around one or more values.
void userGesture (juce::RangedAudioParameter& parameter, std::initializer_list<float> values)
{
    parameter.beginChangeGesture();
    for (auto value : values)
        parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

// The parameter store writes its tree, and so used to record undo steps, when the state is saved
// and from its message-thread timer; both run here.
void flushAsTheHostAndTheTimerDo (PreparedProcessor& p)
{
    p.save();
    zu::test::pumpMessages();
}

// Host automation on the audio thread and on this one, state and preset loads and automated slot
// switches are not the user's edits: none of them may leave anything to undo, however many.
TEST (UndoHistory, HostAutomationLoadsAndSlotSwitchesAreNeverRecordedThreaded)
{
    PreparedProcessor p;
    auto& undo = p.processor.undoManager;
    const auto state = p.save();
    const auto preset = p.savePreset();
    const char* automated[] = { "compThreshold", "compRatio", "outputGain", "inputGain" };

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 512);
                           juce::MidiBuffer midi;
                           juce::Random random (3);
                           for (int block = 0; block < 200; ++block)
                           {
                               for (auto* id : automated)
                                   p.parameter (id).setValueNotifyingHost (random.nextFloat());
                               buffer.clear();
                               p.processor.processBlock (buffer, midi);
                           } });
    audio.join();
    flushAsTheHostAndTheTimerDo (p);

    juce::Random random (5);
    for (int round = 0; round < 50; ++round)
    {
        for (auto* id : automated)
            p.parameter (id).setValueNotifyingHost (random.nextFloat());
        p.parameter (zu::core::SlotManager::getSelectParameterID (round % 3)).setValueNotifyingHost (1.0f);
        flushAsTheHostAndTheTimerDo (p);
    }
    p.load (state);
    p.loadPreset (preset);
    flushAsTheHostAndTheTimerDo (p);

    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (undo.getNumberOfUnitsTakenUpByStoredCommands(), 0);
}

// Each gesture is one step, from its start to its end value; automation of another parameter
// between gestures stays as the host left it through undo and redo.
TEST (UndoHistory, EachGestureIsOneStepAndAutomationBetweenThemStays)
{
    PreparedProcessor p;
    auto& undo = p.processor.undoManager;
    auto& first = p.parameter ("compThreshold");
    auto& second = p.parameter ("compRatio");
    auto& automated = p.parameter ("outputGain");
    const auto firstStart = first.getValue(), secondStart = second.getValue();

    userGesture (first, { 0.2f, 0.3f, 0.4f });
    zu::test::pumpMessages();
    automated.setValueNotifyingHost (0.9f);
    flushAsTheHostAndTheTimerDo (p);
    userGesture (second, { 0.7f });
    zu::test::pumpMessages();
    automated.setValueNotifyingHost (0.1f);
    flushAsTheHostAndTheTimerDo (p);
    const auto firstEnd = first.getValue(), secondEnd = second.getValue(), automatedEnd = automated.getValue();

    struct Step
    {
        bool isUndo;
        float first, second;
    };
    const Step steps[] = { { true, firstEnd, secondStart }, { true, firstStart, secondStart }, { false, firstEnd, secondStart }, { false, firstEnd, secondEnd } };
    for (const auto& step : steps)
    {
        ASSERT_TRUE (step.isUndo ? undo.undo() : undo.redo());
        flushAsTheHostAndTheTimerDo (p);
        EXPECT_FLOAT_EQ (first.getValue(), step.first);
        EXPECT_FLOAT_EQ (second.getValue(), step.second);
        EXPECT_FLOAT_EQ (automated.getValue(), automatedEnd);
    }
    EXPECT_FALSE (undo.canRedo());

    // A gesture that ends where it started leaves nothing to undo.
    undo.clearUndoHistory();
    userGesture (first, { 0.9f, 0.4f });
    zu::test::pumpMessages();
    EXPECT_FALSE (undo.canUndo());
}

// The global randomise sets many knobs in one go, each through its attachment as a gesture: one
// undo step takes all of them back. An earlier drag is a step of its own.
TEST (UndoHistory, AGlobalRandomiseIsOneStep)
{
    PreparedProcessor p;
    auto& undo = p.processor.undoManager;
    zu::RandomizationManager registry (p.processor.randomizableStates);
    registry.setRandomSeed (9);
    const char* ids[] = { "compThreshold", "compRatio", "compAttack" };
    std::vector<std::unique_ptr<zuRandomizableSlider>> knobs;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> attachments;
    std::vector<float> before;
    for (auto* id : ids)
    {
        auto& knob = *knobs.emplace_back (std::make_unique<zuRandomizableSlider>());
        knob.parameterID = id;
        knob.groupTags = { "comp" };
        knob.setVisible (true);
        attachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (p.processor.parameters, id, knob));
        registry.addSlider (&knob);
        before.push_back (p.parameter (id).getValue());
    }

    userGesture (p.parameter ("outputGain"), { 0.3f });
    const auto gainAfterDrag = p.parameter ("outputGain").getValue();
    zu::test::pumpMessages();
    registry.randomizeGroups ({ "comp" }, 1.0f);
    zu::test::pumpMessages();
    for (size_t i = 0; i < std::size (ids); ++i)
        ASSERT_NE (p.parameter (ids[i]).getValue(), before[i]) << ids[i];

    ASSERT_TRUE (undo.undo());
    for (size_t i = 0; i < std::size (ids); ++i)
        EXPECT_FLOAT_EQ (p.parameter (ids[i]).getValue(), before[i]) << ids[i];
    EXPECT_FLOAT_EQ (p.parameter ("outputGain").getValue(), gainAfterDrag) << "the earlier gesture is a step of its own";
    ASSERT_TRUE (undo.undo());
    EXPECT_FALSE (undo.canUndo());
}
} // namespace
