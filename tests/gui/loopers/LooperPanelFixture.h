#pragma once

#include "tests/gui/loopers/LooperTestSupport.h"

#include "core/SettingsManager.h"
#include "core/ZuEffectAudioProcessor.h"
#include "tests/gui/widgets/RepaintCounter.h"
#include "tests/support/MessagePump.h"

#include <cmath>
#include <functional>
#include <memory>

namespace zu::test::loopers
{
// A looper-section panel on the real, prepared processor, in test colours, with its settings in a
// temporary folder and dialogs answered by the test. The fixture makes the panel; pending messages are delivered
// before it goes.
template <typename Panel>
struct ProcessorPanelFixture : ::testing::Test
{
    ProcessorPanelFixture()
    {
        useTestColours (lookAndFeel);
        processor.prepareToPlay (48000.0, 512);
    }

    ~ProcessorPanelFixture() override
    {
        zu::test::pumpMessages();
        panel.reset();
    }

    // Feeds a looper that is recording `samples` of a stereo sine, in blocks of 480.
    template <typename LooperType>
    static void feedSine (LooperType& looper, int samples)
    {
        juce::AudioBuffer<float> block (2, 480);
        for (int done = 0; done < samples; done += block.getNumSamples())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (done + i)));
            looper.processStereo (block.getWritePointer (0), block.getWritePointer (1), block.getNumSamples());
        }
    }

    // Shows the panel and counts from here on the repaints that reach it, its children's included.
    zu::test::RepaintCounter& watchRepaints()
    {
        panel->setVisible (true);
        auto* counter = new zu::test::RepaintCounter();
        panel->setCachedComponentImage (counter);
        return *counter;
    }

    // Ticks the panel's timer until its meters have fallen, then runs each step and counts the
    // repaints of the tick that follows it: an idle tick repaints nothing, a visible change does.
    // Each tick is painted, as the screen would, since paint is where the loop view takes new columns.
    struct RepaintStep
    {
        const char* what;
        std::function<void()> change;
        bool repaints;
    };
    void expectRepaintsOnlyOnChange (std::initializer_list<RepaintStep> steps)
    {
        auto& counter = watchRepaints();
        const auto tick = [this]
        {
            panel->timerCallback();
            paintToImage (*panel);
        };
        for (int i = 0; i < 100; ++i)
            tick();
        for (const auto& step : steps)
        {
            step.change();
            const auto before = counter.count;
            tick();
            EXPECT_EQ (counter.count > before, step.repaints) << step.what;
        }
    }

    TemporaryFolder temporary;
    zu::SettingsManager settings { temporary.folder.getChildFile ("settings.json") };
    FakeDesktopServices services;
    zuCustomLookAndFeel lookAndFeel;
    ZuEffectAudioProcessor processor;
    std::unique_ptr<Panel> panel;
};
} // namespace zu::test::loopers
