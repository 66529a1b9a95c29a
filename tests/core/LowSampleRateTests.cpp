/*
 * Runs the whole processor at sample rates from 8 kHz to 384 kHz and looks for effects that become
 * unstable. A table of cases says what to switch on and which values to push to the top of their
 * range. For each rate one rig takes the cases in order, resets what the case before changed,
 * prepares the processor, and plays half a second of noise followed by half a second of silence.
 * The measurement is then judged apart from the run, and the faults are gathered into one report.
 */
#include "core/OutputStage.h"
#include "core/ZuEffectAudioProcessor.h"
#include "dsp/GraphicEQBands.h"
#include "support/ProcessorParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
struct RateSetting
{
    std::string id;
    // In the parameter's own unit, such as hertz, not normalised to 0..1.
    float plainValue;
};

// One row of the table: what is switched on and set away from its default, and the amplifier's
// oversampling exponent (the processor's default is 2).
struct RateCase
{
    std::string name;
    std::vector<RateSetting> settings;
    int oversampling = 2;
    // Runs after prepareToPlay, for state that is not held in a parameter.
    std::function<void (ZuEffectAudioProcessor&)> extra = {};
};

// A running limiter could hold down an effect whose output grows and so hide it. The list is taken
// by value, so the caller's own stays as it was.
std::vector<RateSetting> withLimiterOff (std::vector<RateSetting> settings)
{
    settings.push_back ({ "limiterEnabled", 0.0f });
    return settings;
}

// One parametric band per type, all at the top frequency, a few dB where a type has gain.
std::vector<RateSetting> parametricBandsAtTheTop (const std::string& prefix)
{
    // The band's number doubles as its type, so the twelve bands take types 0 to 11, one each.
    constexpr int numTypes = 12;
    std::vector<RateSetting> settings { { prefix + "NumBands", (float) numTypes } };
    for (int band = 0; band < numTypes; ++band)
    {
        const auto n = std::to_string (band);
        settings.push_back ({ prefix + "Type" + n, (float) band });
        settings.push_back ({ prefix + "Freq" + n, 20000.0f });
        settings.push_back ({ prefix + "Gain" + n, 0.1f });
        settings.push_back ({ prefix + "Q" + n, 1.0f });
    }
    return settings;
}

// The order matters only for the last row; the parameters of the others are put back before the
// next case.
std::vector<RateCase> rateCases()
{
    // The third column is an exponent of two: 0 leaves the rate alone, the default 2 gives 4x, and
    // 4 gives 16x.
    std::vector<RateCase> cases {
        { "denoiser", withLimiterOff ({ { "denoiseEnabled", 1.0f } }) },
        { "compressor", withLimiterOff ({ { "compEnabled", 1.0f } }) },
        { "compressor 2", withLimiterOff ({ { "comp2Enabled", 1.0f } }) },
        { "flanger", withLimiterOff ({ { "flangerEnabled", 1.0f } }) },
        { "flanger 2", withLimiterOff ({ { "flanger2Enabled", 1.0f } }) },
        { "phaser", withLimiterOff ({ { "phaserEnabled", 1.0f } }) },
        { "phaser 2", withLimiterOff ({ { "phaser2Enabled", 1.0f } }) },
        { "wah", withLimiterOff ({ { "wahEnabled", 1.0f } }) },
        { "wah 2", withLimiterOff ({ { "wah2Enabled", 1.0f } }) },
        { "tremolo", withLimiterOff ({ { "tremoloEnabled", 1.0f } }) },
        { "octaver", withLimiterOff ({ { "psEnabled", 1.0f } }) },
        { "signalsmith", withLimiterOff ({ { "psEnabled", 1.0f }, { "psAlgorithm", 1.0f } }) },
        { "filter 1", withLimiterOff ({ { "flt1Enabled", 1.0f } }) },
        { "filter 2", withLimiterOff ({ { "flt2Enabled", 1.0f } }) },
        { "graphic eq 1", withLimiterOff ({ { "eq1Enabled", 1.0f } }) },
        { "graphic eq 2", withLimiterOff ({ { "eq2Enabled", 1.0f } }) },
        { "parametric eq 1", withLimiterOff ({ { "eq1Enabled", 1.0f }, { "eq1Mode", 1.0f } }) },
        { "parametric eq 2", withLimiterOff ({ { "eq2Enabled", 1.0f }, { "eq2Mode", 1.0f } }) },
        { "amplifier", withLimiterOff ({ { "ampEnabled", 1.0f } }) },
        { "amplifier without oversampling", withLimiterOff ({ { "ampEnabled", 1.0f } }), 0 },
        { "amplifier at 16x", withLimiterOff ({ { "ampEnabled", 1.0f } }), 4 },
        { "cabinet", withLimiterOff ({ { "cabEnabled", 1.0f } }) },
        { "reverb", withLimiterOff ({ { "reverbEnabled", 1.0f } }) },
        { "delay", withLimiterOff ({ { "delayEnabled", 1.0f } }) },
        { "limiter", {} },
    };

    // The top of every frequency range a filter is designed from, at the default resonances: more
    // resonance stacked at one frequency is loud by design, not unstable.
    cases.push_back ({ "phaser at the top", withLimiterOff ({ { "phaserEnabled", 1.0f }, { "phaserMinFrequency", 22000.0f }, { "phaserMaxFrequency", 22000.0f } }) });
    // 22000 Hz is just under half of 44100 but far above the 4000 Hz that an 8000 Hz rate can
    // carry, so at low rates the filter design has to limit the frequency itself.
    cases.push_back ({ "wah at the top", withLimiterOff ({ { "wahEnabled", 1.0f }, { "wahMinFreq", 22000.0f }, { "wahMaxFreq", 22000.0f } }) });
    cases.push_back ({ "filter 1 at the top", withLimiterOff ({ { "flt1Enabled", 1.0f }, { "flt1HPFFreq", 20000.0f }, { "flt1LPFFreq", 19000.0f } }) });
    // Both splits sit at one frequency, which leaves the middle band no width.
    cases.push_back ({ "amplifier splits at the top", withLimiterOff ({ { "ampEnabled", 1.0f }, { "ampLowMidSplit", 22000.0f }, { "ampMidHighSplit", 22000.0f }, { "ampHighSaturation", 10.0f } }) });
    // These ranges end lower, but 8000 Hz and 4600 Hz are still above half of the 8000 Hz rate. At
    // 9600 Hz the limit is 4800, so the peak at 4600 falls just below it.
    cases.push_back ({ "cabinet at the top", withLimiterOff ({ { "cabEnabled", 1.0f }, { "cabHighShelfFreq", 8000.0f }, { "cabLPFreq", 8000.0f }, { "cabLPCascade", 3.0f }, { "cabPeak9Freq", 4600.0f } }) });
    cases.push_back ({ "reverb filters at the top", withLimiterOff ({ { "reverbEnabled", 1.0f }, { "reverbHPFFreq", 20000.0f }, { "reverbLPFFreq", 19000.0f } }) });
    cases.push_back ({ "delay filters at the top", withLimiterOff ({ { "delayEnabled", 1.0f }, { "delayHPFFreq", 20000.0f }, { "delayLPFFreq", 19000.0f } }) });
    // The helper only describes the bands. The slot must also be switched on and set to its
    // parametric mode, or they would not be heard.
    auto parametric = parametricBandsAtTheTop ("peq1");
    parametric.push_back ({ "eq1Enabled", 1.0f });
    parametric.push_back ({ "eq1Mode", 1.0f });
    cases.push_back ({ "parametric bands at the top", withLimiterOff (parametric) });

    // The one list that turns the limiter on explicitly. Both EQ slots keep their default mode
    // here.
    std::vector<RateSetting> everything;
    for (auto* id : { "denoiseEnabled", "compEnabled", "comp2Enabled", "flangerEnabled", "flanger2Enabled", "phaserEnabled", "phaser2Enabled", "wahEnabled", "wah2Enabled", "tremoloEnabled", "psEnabled", "flt1Enabled", "flt2Enabled", "eq1Enabled", "eq2Enabled", "ampEnabled", "cabEnabled", "reverbEnabled", "delayEnabled", "limiterEnabled" })
        everything.push_back ({ id, 1.0f });
    cases.push_back ({ "all together", everything });
    // Last, since the bands' values are no parameters the next case would reset.
    cases.push_back ({ "graphic eq bands raised", withLimiterOff ({ { "eq1Enabled", 1.0f }, { "geq1Bands", 4.0f } }), 2, [] (ZuEffectAudioProcessor& p)
                       {
                           // The bands take their values from an encoded string, so this has to go
                           // through the effect itself.
                           std::vector<float> values (121, 0.25f);
                           p.effectChain.graphicEq1.setSeedsFromString (zu::dsp::GraphicEqBands::encodeSeeds (values.data(), (int) values.size()));
                       } });
    return cases;
}

struct RateMeasurement
{
    bool finite = true;
    // A setting that no longer reads the value the case gave it (the design may limit, not the store).
    std::string changedSetting;
    // Taken over the noise half only; the two levels below come from the silent half.
    float signalPeak = 0.0f;
    double silenceStartRms = 0.0, silenceEndRms = 0.0;
};

// Owns one processor for one sample rate and reuses it from case to case, so a case must not leave
// parameters behind.
class RateRig
{
public:
    explicit RateRig (double rate)
        : sampleRate (rate)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        parameters.processor.setBusesLayout (layout);
    }

    // Each case starts from the defaults and a fresh prepare, as a host would load a session.
    RateMeasurement run (const RateCase& c)
    {
        // Only what the previous case changed is reset, and this comes before the new settings,
        // which would otherwise be overwritten.
        for (const auto& id : touched)
            parameter (id).setValueNotifyingHost (parameter (id).getDefaultValue());
        touched.clear();
        for (const auto& s : c.settings)
        {
            parameters.set (s.id, s.plainValue);
            touched.insert (s.id);
        }
        auto& processor = parameters.processor;
        // Set before prepareToPlay, so that the preparation already works with this case's factor.
        processor.setOversamplingFactor (c.oversampling);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        if (c.extra)
            c.extra (processor);

        // A fixed seed gives each case at a given rate the same noise, so a failure can be
        // repeated.
        std::mt19937 random (46);
        std::uniform_real_distribution<float> noise (-0.1f, 0.1f); // peaks at -20 dBFS
        RateMeasurement m;
        // At 8000 Hz the noise lasts 4000 samples and each window 800. The silence is measured
        // over samples 4000 to 4799 and again over 7200 to 7999.
        const auto half = (int) (0.5 * sampleRate);
        const auto window = (int) (0.1 * sampleRate);
        double startSum = 0.0, endSum = 0.0;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int done = 0; done < 2 * half; done += blockSize)
        {
            // The last block may be shorter: at 8000 Hz, fifteen blocks of 512 leave 320 samples.
            const auto n = std::min (blockSize, 2 * half - done);
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, done + i < half ? noise (random) : 0.0f);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const auto x = buffer.getSample (ch, i);
                    const auto t = done + i;
                    // Once false it stays false. It is needed beside the peak because std::max
                    // keeps the old peak when the new sample is NaN.
                    m.finite = m.finite && std::isfinite (x);
                    if (t < half)
                        m.signalPeak = std::max (m.signalPeak, std::abs (x));
                    else if (t < half + window)
                        startSum += (double) x * x;
                    else if (t >= 2 * half - window)
                        endSum += (double) x * x;
                }
        }
        // Both channels were summed, hence twice the window's length.
        m.silenceStartRms = std::sqrt (startSum / (2.0 * window));
        m.silenceEndRms = std::sqrt (endSum / (2.0 * window));
        // The tolerance is one percent of the value, but at least 0.01: 220 for a setting of
        // 22000, and 0.01 for a switch. If several settings changed, the last one is reported.
        for (const auto& s : c.settings)
            if (auto& p = parameter (s.id); std::abs (p.convertFrom0to1 (p.getValue()) - s.plainValue) > 0.01f * std::max (1.0f, std::abs (s.plainValue)))
                m.changedSetting = s.id;
        return m;
    }

private:
    juce::RangedAudioParameter& parameter (const std::string& id) { return parameters.parameter (id); }

    zu::test::ProcessorParameters parameters;
    // Starts with the limiter's switch, so the first case also begins with it at its default.
    std::set<std::string> touched { "limiterEnabled" };
    double sampleRate;
    static constexpr int blockSize = 512;
};

// What a case did wrong, or an empty string.
std::string faultOf (const RateMeasurement& m)
{
    // This check has to come first: comparisons with NaN are false, so a broken level would slip
    // through the ones below.
    if (! m.finite)
        return "non-finite output";
    if (! m.changedSetting.empty())
        return m.changedSetting + " lost its value";
    // A runaway effect can stay finite if the output is clipped, so a peak within one percent of
    // the clip level counts as a fault.
    if (m.signalPeak >= 0.99f * zu::core::OutputStage::hardClipLevel)
        return "output at the clip (peak " + std::to_string (m.signalPeak) + ")";
    // A delay's echoes may hold their level for a while; a growing state does not stay under it.
    if (m.silenceEndRms > 1.25 * m.silenceStartRms + 1.0e-6)
        return "the tail grows in silence (rms " + std::to_string (m.silenceStartRms) + " -> " + std::to_string (m.silenceEndRms) + ")";
    return {};
}
} // namespace

// Every effect alone at its defaults, the ranges' tops and all effects together at every rate a
// host may ask for: a -20 dBFS noise stays finite and below the clip, and its tail never grows.
TEST (LowSampleRates, EveryEffectStaysStableAtEveryRate)
{
    const auto cases = rateCases();
    std::vector<std::string> failures;
    for (auto rate : { 8000.0, 9600.0, 11025.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        // A new rig for each rate also discards the band values that the last case leaves in the
        // graphic EQ.
        RateRig rig (rate);
        // Faults are collected instead of stopping at the first, so one run shows which effects
        // fail at which rates.
        for (const auto& c : cases)
            if (const auto fault = faultOf (rig.run (c)); ! fault.empty())
                failures.push_back (c.name + " at " + std::to_string ((int) rate) + " Hz: " + fault);
    }

    std::string report;
    for (const auto& f : failures)
        report += "\n  " + f;
    EXPECT_TRUE (failures.empty()) << failures.size() << " unstable cases:" << report;
}
