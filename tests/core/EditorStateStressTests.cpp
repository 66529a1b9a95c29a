#include "StateTestSupport.h"
#include "dsp/WaveshaperCurve.h"
#include "gui/panels/tone/WaveshaperCurveEditor.h"
#include "gui/shell/DesktopServices.h"
#include "gui/shell/ZuEffectAudioProcessorEditor.h"
#include "support/MessagePump.h"

#include <thread>

using zu::core::SlotManager;
using zu::test::PreparedProcessor;

namespace
{
// Two states that differ in everything the editor reads as it opens and while it is open: the
// scale, the tab, the looper kind and the settings, the lock flags and the waveshaper curve.
struct TwoStates
{
    explicit TwoStates (PreparedProcessor& p)
    {
        auto& processor = p.processor;
        auto& curve = processor.effectChain.amplifier.waveshaperCurve;

        processor.uiScale = 0.75f;
        processor.selectedTab = 1;
        processor.setLooperMode (0);
        processor.randomizableStates["compRatio"] = false;
        processor.randomizableStates["wsPreset"] = false;
        curve.loadPreset (6);
        curve.drawLine (-0.4f, 0.3f, 0.4f, -0.3f);
        first = p.save();

        processor.uiScale = 1.25f;
        processor.selectedTab = 2;
        processor.setLooperMode (1);
        processor.randomizableStates.clear();
        processor.randomizableStates["outputGain"] = false;
        curve.loadPreset (3);
        second = p.save();
    }

    juce::MemoryBlock first, second;
};

// Hosts call the state functions on threads of their own: here a host thread saves and restores
// states while the message thread opens the editor, runs its timers and posted work (the tabs it
// builds late, the curve editor's refreshes) and closes it again, beside the audio thread and an
// automation thread that switches slots.
TEST (HostThreadEditorStress, StatesLoadWhileTheEditorOpensAndClosesThreaded)
{
    PreparedProcessor p;
    auto& processor = p.processor;
    p.parameter ("testGenEnabled").setValueNotifyingHost (1.0f);
    const TwoStates states (p);

    std::atomic<bool> stop { false };
    std::atomic<int> loads { 0 };
    zu::test::NoiseAudioThread audio (processor, stop, 17);

    std::thread automation ([&]
                            {
                                for (int i = 0; ! stop.load(); ++i)
                                {
                                    p.parameter (SlotManager::getSelectParameterID (i % 3)).setValueNotifyingHost (1.0f);
                                    p.parameter ("compRatio").setValueNotifyingHost ((float) (i % 10) / 10.0f);
                                    std::this_thread::sleep_for (std::chrono::milliseconds (9));
                                } });

    std::thread host ([&]
                      {
                          for (int i = 0; ! stop.load(); ++i)
                          {
                              const auto& block = i % 2 == 0 ? states.first : states.second;
                              processor.setStateInformation (block.getData(), (int) block.getSize());
                              ++loads;
                              juce::MemoryBlock saved;
                              processor.getStateInformation (saved);
                              std::this_thread::sleep_for (std::chrono::milliseconds (15));
                          } });

    const auto end = juce::Time::getMillisecondCounterHiRes() + zu::test::stressSeconds() * 1000.0;
    int opens = 0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ++opens;
        zu::test::runMessageLoopFor (150.0);
        editor.reset();
        zu::test::runMessageLoopFor (20.0);
    }
    stop.store (true);
    audio.join();
    automation.join();
    host.join();
    zu::test::runMessageLoopFor (50.0);

    EXPECT_EQ (audio.nonFinite.load(), 0);
    EXPECT_GE (opens, 2);
    EXPECT_GT (loads.load(), 10);

    // What the last load left is what the next editor finds.
    processor.setStateInformation (states.second.getData(), (int) states.second.getSize());
    EXPECT_FLOAT_EQ (processor.uiScale.load(), 1.25f);
    EXPECT_EQ (processor.looperMode.load(), 1);
    EXPECT_EQ (processor.randomizableStates.count ("compRatio"), 0u);
    EXPECT_EQ (processor.effectChain.amplifier.waveshaperCurve.presetIndex, 3);
}

// Runs `load` (a host thread's state loads and saves) a fixed number of times on a thread of its
// own, and `editor` on this thread, the message thread, until the host is done.
template <typename Host, typename Editor>
void besideAHostThread (int loads, Host&& load, Editor&& editor)
{
    std::atomic<bool> done { false };
    std::thread host ([&]
                      {
                          for (int i = 0; i < loads; ++i)
                              load (i);
                          done = true; });
    for (int i = 0; ! done.load() || i < 10; ++i)
        editor (i);
    host.join();
}

void loadAndSave (PreparedProcessor& p, const juce::MemoryBlock& block)
{
    p.load (block);
    juce::MemoryBlock saved;
    p.processor.getStateInformation (saved);
}

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> position)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), position.toFloat(), juce::Time::getCurrentTime(), 1, false);
}

// The amplifier's curve editor paints the curve and draws on it, picks presets and smooths on the
// message thread while a host thread restores states that carry other curves, and saves.
TEST (HostThreadEditorStress, CurveEditorPaintsAndDrawsWhileStatesLoadCurvesThreaded)
{
    PreparedProcessor p;
    auto& curve = p.processor.effectChain.amplifier.waveshaperCurve;
    const TwoStates states (p);

    zu::gui::WaveshaperCurveEditor editor (nullptr);
    editor.setSize (210, 90);
    editor.setCurve (&curve);
    juce::Image image (juce::Image::ARGB, 210, 90, true);

    besideAHostThread (
        60, [&] (int i)
        { loadAndSave (p, i % 2 == 0 ? states.first : states.second); },
        [&] (int i)
        {
            {
                juce::Graphics g (image);
                editor.paintEntireComponent (g, false);
            }
            editor.mouseDown (mouseAt (editor, { 10, 20 + i % 40 }));
            editor.mouseDrag (mouseAt (editor, { 70, 60 - i % 40 }));
            editor.mouseUp (mouseAt (editor, { 70, 60 - i % 40 }));
            editor.presetCombo.setSelectedId (1 + i % 8, juce::sendNotificationSync);
            editor.smoothButton.onAmount (0.0f);
            zu::test::pumpMessages();
        });

    p.load (states.second);
    zu::test::pumpMessages();
    EXPECT_EQ (curve.presetIndex.load(), 3);
    EXPECT_EQ (editor.presetCombo.getSelectedId(), 4) << "the preset box follows the last load";
}

struct RecordingDesktop final : zu::gui::DesktopServices
{
    void chooseFile (const FileRequest& request, std::function<void (const juce::File&)> onChosen) override
    {
        startFolders.add (request.startFolder.getFullPathName());
        onChosen (nextChoice);
    }
    void ask (const Question&, std::function<void (bool)> onAnswer) override { onAnswer (false); }
    void revealInFileManager (const juce::File&) override {}

    juce::File nextChoice;
    juce::StringArray startFolders;
};

// The last preset and theme folders come with a state that a host thread restores and saves, while
// the editor opens its preset chooser in the last preset folder and remembers the folder a preset
// went to, and the theme editor remembers the folder of a theme it saved.
TEST (HostThreadEditorStress, FoldersLoadWhileTheEditorChoosesAndRemembersThemThreaded)
{
    PreparedProcessor p;
    auto& processor = p.processor;
    const juce::TemporaryFile holder;
    const auto root = holder.getFile();
    const juce::File folders[] { root.getChildFile ("a"), root.getChildFile ("b"), root.getChildFile ("chosen") };
    for (const auto& folder : folders)
        ASSERT_TRUE (folder.createDirectory());

    const auto saveWithFolder = [&] (const juce::File& folder)
    {
        processor.lastPresetDirectory.set (folder.getFullPathName());
        processor.lastThemeDirectory.set (folder.getFullPathName());
        return p.save();
    };
    const auto first = saveWithFolder (folders[0]);
    const auto second = saveWithFolder (folders[1]);

    RecordingDesktop desktop;
    desktop.nextChoice = folders[2].getChildFile ("take");
    std::unique_ptr<juce::AudioProcessorEditor> opened (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<ZuEffectAudioProcessorEditor*> (opened.get());
    ASSERT_NE (editor, nullptr);
    editor->setDesktopServices (&desktop);

    besideAHostThread (
        40, [&] (int i)
        { loadAndSave (p, i % 2 == 0 ? first : second); },
        [&] (int)
        {
            editor->savePreset();
            // What the theme editor's callback does after a theme is saved there.
            processor.lastThemeDirectory.set (folders[2].getFullPathName());
            zu::test::pumpMessages();
        });

    for (const auto& start : desktop.startFolders)
        EXPECT_TRUE (start == folders[0].getFullPathName() || start == folders[1].getFullPathName() || start == folders[2].getFullPathName()) << start;
    p.load (second);
    EXPECT_EQ (processor.lastPresetDirectory.get(), folders[1].getFullPathName());
    EXPECT_EQ (processor.lastThemeDirectory.get(), folders[1].getFullPathName());
    opened.reset();
    zu::test::pumpMessages();
    root.deleteRecursively();
}
} // namespace
