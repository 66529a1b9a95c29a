/*
 * Renders the same sine once through the CLAP module and once through a processor called directly,
 * then compares the two sample by sample. Settings are given as normalised values: the direct path
 * applies them as they are, the module path converts them to the range the plug-in reports and
 * sends them as events in a flush. Both paths must use the same rate, block size and starting
 * settings, otherwise the outputs could differ for reasons unrelated to the module.
 */
#include <gtest/gtest.h>

#include "ClapModule.h"
#include "ClapTestSupport.h"
#include "core/ZuEffectAudioProcessor.h"

// The CLAP module against the processor driven directly in this program: a host must hear exactly
// what the processor makes. The module carries its own copy of the processor, so the two share no state.
using namespace zu::test;

namespace
{
// Values are normalised and set before prepareToPlay, so processing starts with them in place. One
// processor serves the whole signal, which lets its internal state carry over from block to block.
Signal renderDirectly (const Signal& input, double rate, int block, const std::vector<std::pair<juce::String, float>>& values)
{
    ZuEffectAudioProcessor processor;
    for (const auto& [id, value] : values)
        processor.parameters.getParameter (id)->setValueNotifyingHost (value);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    const auto frames = (int) input[0].size();
    Signal output (2, std::vector<float> ((size_t) frames));
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < frames; start += block)
    {
        const auto n = std::min (block, frames - start);
        // Shrinks the buffer for a short last block without reallocating. 24000 frames in blocks
        // of 512 make 46 full blocks and one of 448, the same split the module gets.
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (buffer.getReadPointer (ch), n, output[(size_t) ch].begin() + start);
    }
    return output;
}

TEST (ClapReference, ModuleSoundsLikeTheProcessorDrivenDirectly)
{
    ClapModule module (VELMORIC2_CLAP_MODULE);
    TestHost host;
    const auto golden = readGoldenLayout();

    // Defaults, then a setting with the compressor and flanger on, so that more than the core path is compared.
    const std::vector<std::vector<std::pair<juce::String, float>>> settings = {
        {},
        { { "compEnabled", 1.0f }, { "flangerEnabled", 1.0f }, { "outputGain", 0.4f } },
    };
    for (const auto& values : settings)
    {
        SCOPED_TRACE (values.size());
        const auto input = sine (2, 24000, 48000.0, 440.0, 0.5f);

        PluginInstance plugin (module.getFactory(), host);
        const auto& params = plugin.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        InputEvents in;
        OutputEvents out;
        for (const auto& [id, value] : values)
        {
            // The layout file maps the string ID to the index that get_info takes. A missing row
            // stops the test before the iterator is used.
            const auto row = std::find_if (golden.begin(), golden.end(), [&] (const auto& r)
                                           { return r.id == id.toStdString(); });
            ASSERT_NE (row, golden.end()) << id;
            clap_param_info_t info {};
            ASSERT_TRUE (params.get_info (plugin.get(), (uint32_t) row->index, &info));
            // Interpolates linearly between the reported limits, so 0.4 means 40 percent of the
            // way. This equals the normalised value on the direct path for ranges without skew,
            // which matters when adding a parameter to the settings.
            in.addValue (0, info.id, info.min_value + value * (info.max_value - info.min_value));
        }
        // Flushed before activation, so that the values are in place before the first block, as
        // they are on the direct path.
        params.flush (plugin.get(), in.get(), out.get());

        ASSERT_TRUE (plugin.activate (48000.0, 512));
        const auto viaClap = plugin.process (input, 512);
        plugin.deactivate();

        const auto direct = renderDirectly (input, 48000.0, 512, values);
        ASSERT_EQ (viaClap.size(), direct.size());
        for (size_t ch = 0; ch < direct.size(); ++ch)
            for (size_t i = 0; i < direct[ch].size(); ++i)
                ASSERT_NEAR (viaClap[ch][i], direct[ch][i], 1.0e-6f) << "channel " << ch << " sample " << i;
        // Two silent outputs would also match, so the signal must be clearly audible for the
        // comparison to mean anything.
        EXPECT_GT (peak (direct), 0.1f);
    }
}
} // namespace
