#pragma once

#include "tests/gui/loopers/LooperTestSupport.h"

#include "core/SettingsManager.h"
#include "core/ZuEffectAudioProcessor.h"
#include "tests/support/MessagePump.h"

#include <cmath>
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

    TemporaryFolder temporary;
    zu::SettingsManager settings { temporary.folder.getChildFile ("settings.json") };
    FakeDesktopServices services;
    zuCustomLookAndFeel lookAndFeel;
    ZuEffectAudioProcessor processor;
    std::unique_ptr<Panel> panel;
};
} // namespace zu::test::loopers
