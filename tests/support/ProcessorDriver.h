#pragma once

#include "core/ZuEffectAudioProcessor.h"
#include <gtest/gtest.h>

namespace zu::test
{
// Drives the real processor with generated audio the way a host would. The limiter, the one
// effect on by default, starts switched off so that the core path can be checked sample by sample.
class ProcessorDriver
{
public:
    explicit ProcessorDriver (int channels = 2, double rate = 48000.0, int block = 512, bool limiterOn = false)
    {
        set ("limiterEnabled", limiterOn ? 1.0f : 0.0f);
        prepare (channels, rate, block);
    }

    void prepare (int channels, double rate, int block)
    {
        numChannels = channels;
        sampleRate = rate;
        blockSize = block;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (processor.setBusesLayout (layout));
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        buffer.setSize (channels, block);
    }

    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Processes one block whose samples come from f(channel, sampleIndexSinceStart); returns it.
    template <typename Signal>
    const juce::AudioBuffer<float>& process (int n, Signal&& f)
    {
        buffer.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, f (ch, position + i));
        processor.processBlock (buffer, midi);
        position += n;
        return buffer;
    }

    // Processes `total` samples in blocks of `block` and returns channel ch of everything out.
    template <typename Signal>
    std::vector<float> run (int total, int block, int ch, Signal&& f)
    {
        std::vector<float> out;
        for (int done = 0; done < total; done += block)
        {
            const auto n = std::min (block, total - done);
            const auto& b = process (n, f);
            for (int i = 0; i < n; ++i)
                out.push_back (b.getSample (ch, i));
        }
        return out;
    }

    ZuEffectAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int numChannels = 2;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int64_t position = 0;
};

inline float constant (int, int64_t) { return 0.5f; }
} // namespace zu::test
