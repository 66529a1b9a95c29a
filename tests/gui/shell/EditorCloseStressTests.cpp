#include "core/StateTestSupport.h"
#include "gui/shell/ZuEffectAudioProcessorEditor.h"
#include "gui/visual/ParameterArtComponent.h"
#include "gui/visual/VisualizerComponent.h"
#include "support/MessagePump.h"
#include "tests/gui/theme/HostLikeXErrors.h"

#include <thread>
#include <vector>

using zu::test::PreparedProcessor;

namespace
{
template <typename Type>
Type* findEditorPart (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* found = findEditorPart<Type> (*child))
            return found;
    }
    return nullptr;
}

// One spinning thread per core, so that every other thread of the program (the editor's render
// and art threads above all) gets only slices of a core, as on a machine loaded far past its cores.
struct AllCoresBusy
{
    AllCoresBusy()
    {
        for (unsigned i = 0; i < std::max (1u, std::thread::hardware_concurrency()); ++i)
            threads.emplace_back ([this]
                                  {
                                      unsigned spins = 0;
                                      while (! stop.load (std::memory_order_relaxed))
                                          spins = spins * 1664525u + 1013904223u;
                                      sink += spins; });
    }

    ~AllCoresBusy()
    {
        stop = true;
        for (auto& thread : threads)
            thread.join();
    }

    std::atomic<bool> stop { false };
    std::atomic<unsigned> sink { 0 };
    std::vector<std::thread> threads;
};
} // namespace

// The editor opens and closes again and again while audio runs and every core is busy: each close
// finds the visualiser's render thread and the parameter art's worker in the middle of their work
// (spectra, a spectrogram column, a waveform frame, traced lines) and waits for them.
TEST (EditorCloseStress, OpensAndClosesWhileAudioRunsAndEveryCoreIsBusyThreaded)
{
    zu::test::tolerateXErrorsLikeAHost();
    PreparedProcessor p;
    auto& processor = p.processor;
    p.parameter ("testGenEnabled").setValueNotifyingHost (1.0f);
    std::atomic<bool> stop { false };
    zu::test::NoiseAudioThread audio (processor, stop, 23);

    int opens = 0, renderedBatches = 0;
    {
        const AllCoresBusy busy;
        const auto end = juce::Time::getMillisecondCounterHiRes() + 3000.0;
        // Three seconds, and at least three rounds where a sanitizer slows each one tenfold.
        for (; opens < 30 && (opens < 3 || juce::Time::getMillisecondCounterHiRes() < end); ++opens)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            editor->addToDesktop (0);
            editor->setVisible (true);
            auto* visualizer = findEditorPart<zu::gui::VisualizerComponent> (*editor);
            ASSERT_NE (visualizer, nullptr);
            ASSERT_NE (findEditorPart<zu::gui::ParameterArtComponent> (*editor), nullptr);
            // Waveform, spectrum and spectrogram in turn: a right click moves the mode on.
            const auto centre = visualizer->getLocalBounds().getCentre().toFloat();
            for (int click = 0; click < opens % 3; ++click)
                visualizer->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys::rightButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, visualizer, visualizer, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false));
            zu::test::runMessageLoopFor (60.0 + 15.0 * (opens % 4));
            renderedBatches += visualizer->getRenderedBatchCount();
            editor.reset();
        }
    }
    stop = true;
    audio.join();
    zu::test::runMessageLoopFor (20.0);

    EXPECT_GE (opens, 3);
    EXPECT_GT (renderedBatches, 0); // the render thread had work when the editors closed
    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_EQ (audio.nonFinite.load(), 0);
}
