/*
 * Filters one or two channels through a high-pass and a low-pass of two stages each, by the block
 * or by the sample. Control runs one way: setTargets reads the parameters, the smoothers glide
 * towards them, and applySettings turns changed values into stage coefficients before audio is
 * filtered. The block path holds one set of coefficients for the whole block and filters through
 * Lane entries, while processSample may change them on every sample. Both paths share the
 * smoothers, the stage states and the applied settings, so prepare, which fits these to the real
 * rate, has to come before audio.
 */
#include "dsp/HpLpFilter.h"
#include "core/ParameterIds.h"
#include "dsp/FilterDesignLimits.h"

#include <array>
#include <cmath>

namespace zu::dsp
{
namespace
{
    // Stands until prepare, which restarts the smoothers with the shorter ramp below.
    constexpr double constructedRampSeconds = 0.05;
    constexpr double rampSeconds = 0.02;
    // At this Q a stage is 3 dB down at its cutoff without a resonant peak, so the two stages of a
    // side are 6 dB down there together.
    constexpr float neutralQ = juce::MathConstants<float>::sqrt2 / 2.0f;

    // Sets the smoother and both mirrored fields to one value, so that no ramp is pending. The
    // value goes in after the reset, so the start holds whatever the smoother had before.
    void startAt (SmoothedParameter& value, double sampleRate, double seconds, float start) noexcept
    {
        value.smoother.reset (sampleRate, seconds);
        value.smoother.setCurrentAndTargetValue (start);
        value.target = start;
        value.currentValue = start;
    }
} // namespace

// Binding and change delivery both walk this table, so one entry covers both. The entry count is
// repeated in the header's declaration.
const std::array<ParameterEntry<HpLpFilter>, 4> HpLpFilter::parameterTable { {
    modulatedEntry<HpLpFilter, &HpLpFilter::hpFrequency> (ids::hpLp::hpfFreq),
    modulatedEntry<HpLpFilter, &HpLpFilter::lpFrequency> (ids::hpLp::lpfFreq),
    modulatedEntry<HpLpFilter, &HpLpFilter::resonance> (ids::hpLp::filterQ),
    enableEntry<HpLpFilter> (ids::hpLp::enabled),
} };

// Metered unless a panel says otherwise; the input peak is the scrubbed input's.
constexpr EffectContract::BlockSteps filterSteps { true, true, false, true };

HpLpFilter::HpLpFilter()
    : EffectContract (true)
{
    // The rate is still the member's default of 44100 here. The stages get no coefficients yet;
    // applied starts at -1, so the first applySettings makes them.
    startAt (hpSmoothed, sampleRate, constructedRampSeconds, 20.0f);
    startAt (lpSmoothed, sampleRate, constructedRampSeconds, 20000.0f);
    startAt (resonanceSmoothed, sampleRate, constructedRampSeconds, neutralQ);
}

HpLpFilter::~HpLpFilter()
{
    detach();
}

void HpLpFilter::attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix)
{
    if (binding.attach (tree, newPrefix))
        bindParameters();
}

void HpLpFilter::bindParameters()
{
    binding.bind<HpLpFilter> (*this, parameterTable);
}

void HpLpFilter::detach()
{
    binding.detach();
}

void HpLpFilter::parameterChanged (const juce::String& parameterID, float newValue)
{
    // The audio side picks up a new value in setTargets, at its next block or sample.
    binding.deliverChange<HpLpFilter> (*this, parameterTable, parameterID, newValue);
}

void HpLpFilter::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    // Stored first, because the ramps, the stages and limitedCutoff below all read it.
    sampleRate = newSampleRate;
    enableCrossfade.prepare (maximumBlockSize);

    // Starting at the present values avoids an audible glide from the old ones when playback
    // begins.
    const Settings start { hpFrequency.getModulatedValue(), lpFrequency.getModulatedValue(), resonance.getModulatedValue() };
    startAt (hpSmoothed, sampleRate, rampSeconds, start.highPass);
    startAt (lpSmoothed, sampleRate, rampSeconds, start.lowPass);
    startAt (resonanceSmoothed, sampleRate, rampSeconds, start.q);

    juce::ignoreUnused (numChannels);
    for (auto* stage : { &highPass1, &highPass2, &lowPass1, &lowPass2 })
        stage->prepare (sampleRate);

    // No real setting equals -1, so applySettings can't return early. Without this, an unchanged
    // 20000 Hz cutoff would keep the limit of the previous rate.
    applied = { -1.0f, -1.0f, -1.0f };
    applySettings (start);
}

void HpLpFilter::Stage::prepare (double newSampleRate) noexcept
{
    // Cutoff and resonance are kept; update works out the coefficients again from them at the new
    // rate.
    sampleRate = newSampleRate;
    reset();
    update();
}

void HpLpFilter::Stage::setCutoffFrequency (float newCutoff) noexcept
{
    cutoff = newCutoff;
    update();
}

void HpLpFilter::Stage::setResonance (float newResonance) noexcept
{
    resonance = newResonance;
    update();
}

void HpLpFilter::Stage::reset() noexcept
{
    s1 = {};
    s2 = {};
}

// The same mixed float and double expressions as JUCE's stage, so the coefficients match bit for bit.
void HpLpFilter::Stage::update() noexcept
{
    // The tangent makes the digital cutoff land on the requested frequency, but it runs off
    // towards infinity at half the sample rate, hence limitedCutoff. For 1000 Hz at 48 kHz g is
    // about 0.0655, and with a Q of 0.707 R2 is 1.414 and h about 0.912.
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate));
    R2 = static_cast<float> (1.0 / resonance);
    // Needs the new g and R2, so it comes last.
    h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
}

// At rates under 40.8 kHz the design limit lies inside the parameters' 20..20000 Hz.
float HpLpFilter::limitedCutoff (float cutoff) const noexcept
{
    return belowNyquist (cutoff, sampleRate);
}

void HpLpFilter::applySettings (const Settings& settings) noexcept
{
    // Exact comparison is enough, since a settled smoother repeats the same float. This keeps the
    // tangents out of the per-sample path while nothing moves.
    if (settings.highPass == applied.highPass && settings.lowPass == applied.lowPass && settings.q == applied.q)
        return;
    if (settings.highPass != applied.highPass)
    {
        // Just the stage's copy is limited. The raw value goes into applied, so the next
        // comparison sets like against like even when the limit bites.
        highPass1.setCutoffFrequency (limitedCutoff (settings.highPass));
        highPass2.setCutoffFrequency (limitedCutoff (settings.highPass));
    }
    if (settings.lowPass != applied.lowPass)
    {
        lowPass1.setCutoffFrequency (limitedCutoff (settings.lowPass));
        lowPass2.setCutoffFrequency (limitedCutoff (settings.lowPass));
    }
    if (settings.q != applied.q)
        for (auto* stage : { &highPass1, &highPass2, &lowPass1, &lowPass2 })
            stage->setResonance (settings.q);
    applied = settings;
}

namespace
{
    // What getModulatedValue gives, without its call for the unattached filters of the reverb and the
    // delay, whose feedback paths ask once per sample.
    float modulatedValueOf (const ModulatedParameter& value) noexcept
    {
        if (value.parameterID.isEmpty())
            return value.baseValue.load (std::memory_order_relaxed);
        return value.getModulatedValue();
    }
} // namespace

// Sets targets without moving anything; the caller then advances the smoothers by a block or by
// one sample.
void HpLpFilter::setTargets() noexcept
{
    hpSmoothed.target = modulatedValueOf (hpFrequency);
    lpSmoothed.target = modulatedValueOf (lpFrequency);
    resonanceSmoothed.target = modulatedValueOf (resonance);
}

// Returns the values reached after numSamples, so a block is filtered with the settings of its
// end. The 20 ms ramp is 960 samples at 48 kHz, so longer blocks take a change in one step.
HpLpFilter::Settings HpLpFilter::skipSmoothers (int numSamples) noexcept
{
    setTargets();
    hpSmoothed.skip (numSamples);
    lpSmoothed.skip (numSamples);
    resonanceSmoothed.skip (numSamples);
    return { hpSmoothed.currentValue, lpSmoothed.currentValue, resonanceSmoothed.currentValue };
}

// Reads the parameters again for each sample, so a change made in the middle of a block is
// followed at once.
HpLpFilter::Settings HpLpFilter::nextSmoothedValues() noexcept
{
    setTargets();
    return { hpSmoothed.getNextValue(), lpSmoothed.getNextValue(), resonanceSmoothed.getNextValue() };
}

// One channel's run through the four stages of one filter.
struct HpLpFilter::Lane
{
    // Held per lane, because two lanes can be the channels of one filter or belong to two filters.
    HpLpFilter* filter;
    // Chooses the state inside the stages. Two lanes of one filter need different channels, or the
    // second store would overwrite the first; lanes of different filters may both use 0.
    int channel;
    float* samples;
};

namespace
{
    // Up to two lanes in one pass over the block, side by side so that their recursions overlap; each
    // stage sees the same samples in the same order as stage-by-stage runs.
    template <int numLanes, bool runHighPass, bool runLowPass, typename Local>
    void runCascades (Local (&locals)[2][4], float* const* samples, int numSamples) noexcept
    {
        // Named copies rather than the array, so that the states stay in registers.
        auto a0 = locals[0][0], a1 = locals[0][1], a2 = locals[0][2], a3 = locals[0][3];
        // With one lane these are copied in and out unchanged.
        auto b0 = locals[1][0], b1 = locals[1][1], b2 = locals[1][2], b3 = locals[1][3];
        // Takes the stages by reference, so their states carry over to the next sample. Stages 0
        // and 1 are the high-pass, 2 and 3 the low-pass, and a side left out keeps its states as
        // they were.
        const auto chain = [] (Local& s0, Local& s1, Local& s2, Local& s3, float x) noexcept
        {
            if constexpr (runHighPass)
                x = s1.template processSample<true> (s0.template processSample<true> (x));
            if constexpr (runLowPass)
                x = s3.template processSample<false> (s2.template processSample<false> (x));
            return x;
        };

        auto* first = samples[0];
        // With one lane this is the same pointer as first and is not used.
        auto* second = samples[numLanes - 1];
        for (int i = 0; i < numSamples; ++i)
        {
            first[i] = chain (a0, a1, a2, a3, first[i]);
            if constexpr (numLanes == 2)
                second[i] = chain (b0, b1, b2, b3, second[i]);
        }

        const Local results[2][4] { { a0, a1, a2, a3 }, { b0, b1, b2, b3 } };
        for (int lane = 0; lane < 2; ++lane)
            for (int stage = 0; stage < 4; ++stage)
                locals[lane][stage] = results[lane][stage];
    }
} // namespace

int HpLpFilter::prepareBlock (int numSamples, float* const* channels, int numChannels, Lane* lanes, bool& highPass, bool& lowPass) noexcept
{
    // Comes before the early return, so that the ramps keep time even while both sides are
    // skipped.
    const auto settings = skipSmoothers (numSamples);
    applySettings (settings);
    // At the neutral 20 Hz and 20000 Hz both tests are false and no lane is set up; 100 Hz and
    // 20000 Hz run the high-pass alone.
    highPass = settings.highPass > highPassSkipBelow;
    lowPass = settings.lowPass < lowPassSkipAbove;
    if (! highPass && ! lowPass)
        return 0;
    for (int c = 0; c < numChannels; ++c)
        lanes[c] = { this, c, channels[c] };
    return numChannels;
}

// Loads the stages into local copies, runs them and stores the states back. Zero lanes are
// allowed: the loops then do nothing, and prepareBlock has left both flags false.
void HpLpFilter::runLanes (Lane* lanes, int numLanes, bool highPass, bool lowPass, int numSamples) noexcept
{
    using Local = Stage::Local;
    Local locals[2][4] {};
    float* samples[2] {};
    for (int lane = 0; lane < numLanes; ++lane)
    {
        auto& f = *lanes[lane].filter;
        const auto c = lanes[lane].channel;
        // This slot order has to match the one runCascades uses and the stores below.
        locals[lane][0] = f.highPass1.load (c);
        locals[lane][1] = f.highPass2.load (c);
        locals[lane][2] = f.lowPass1.load (c);
        locals[lane][3] = f.lowPass2.load (c);
        samples[lane] = lanes[lane].samples;
    }

    using Run = void (*) (Local (&)[2][4], float* const*, int) noexcept;
    static constexpr Run oneLane[] = { nullptr, runCascades<1, false, true, Local>, runCascades<1, true, false, Local>, runCascades<1, true, true, Local> };
    static constexpr Run twoLanes[] = { nullptr, runCascades<2, false, true, Local>, runCascades<2, true, false, Local>, runCascades<2, true, true, Local> };
    // The high-pass counts 2 and the low-pass 1, so 2 picks the entry that runs the high-pass
    // alone. Entry 0 is null, which the test below keeps from being called.
    const auto which = (highPass ? 2 : 0) + (lowPass ? 1 : 0);
    if (which != 0)
        (numLanes == 2 ? twoLanes : oneLane)[which](locals, samples, numSamples);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        auto& f = *lanes[lane].filter;
        const auto c = lanes[lane].channel;
        f.highPass1.store (locals[lane][0], c);
        f.highPass2.store (locals[lane][1], c);
        f.lowPass1.store (locals[lane][2], c);
        f.lowPass2.store (locals[lane][3], c);
    }
}

void HpLpFilter::processBlock (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Room for two, which limits numChannels to 2.
    Lane lanes[2];
    bool highPass = false, lowPass = false;
    const auto numLanes = prepareBlock (numSamples, channels, numChannels, lanes, highPass, lowPass);
    runLanes (lanes, numLanes, highPass, lowPass, numSamples);
}

void HpLpFilter::processStereo (float* left, float* right, int numSamples) noexcept
{
    runBlock (left, right, numSamples, filterSteps, [&]
              {
        float* channels[] = { left, right };
        processBlock (channels, 2, numSamples); });
}

void HpLpFilter::processMono (float* samples, int numSamples) noexcept
{
    // Mono uses channel 0, the same state as the left side of processStereo.
    runBlock (samples, nullptr, numSamples, filterSteps, [&]
              {
        float* channels[] = { samples };
        processBlock (channels, 1, numSamples); });
}

void HpLpFilter::processMonoPair (HpLpFilter& first, float* a, HpLpFilter& second, float* b, int numSamples) noexcept
{
    // Each filter keeps its own crossfade, meters and scrub; only the cascades of the two share a
    // pass, when both run the same sides.
    bool firstRan = false;
    // The second filter's runBlock is nested in the first one's body, so both blocks are open when
    // the shared pass runs. A body may not be called at all, which the two flags record.
    first.runBlock (a, nullptr, numSamples, filterSteps, [&]
                    {
        firstRan = true;
        Lane lanes[2];
        bool highPass = false, lowPass = false;
        float* firstChannels[] = { a };
        const auto firstLanes = first.prepareBlock (numSamples, firstChannels, 1, lanes, highPass, lowPass);

        bool secondRan = false;
        second.runBlock (b, nullptr, numSamples, filterSteps, [&]
                         {
            secondRan = true;
            bool secondHighPass = false, secondLowPass = false;
            float* secondChannels[] = { b };
            // Packs the lanes: if the first filter has none, the second takes slot 0.
            const auto secondLanes = second.prepareBlock (numSamples, secondChannels, 1, lanes + firstLanes, secondHighPass, secondLowPass);
            if (firstLanes == 1 && secondLanes == 1 && highPass == secondHighPass && lowPass == secondLowPass)
            {
                runLanes (lanes, 2, highPass, lowPass, numSamples);
                return;
            }
            runLanes (lanes, firstLanes, highPass, lowPass, numSamples);
            runLanes (lanes + firstLanes, secondLanes, secondHighPass, secondLowPass, numSamples); });

        // The second body did not run, so the first filter's audio is still waiting for its
        // cascade.
        if (! secondRan)
            runLanes (lanes, firstLanes, highPass, lowPass, numSamples); });

    // Without the first body the nested call was never reached, so the second filter does its
    // whole block here.
    if (! firstRan)
        second.processMono (b, numSamples);
}

float HpLpFilter::processSample (float x) noexcept
{
    // Acts at once, with no crossfade, and leaves the smoothers where they are.
    if (! enableCrossfade.enabled.load (std::memory_order_relaxed))
        return x;
    // Caught before the stages, because a NaN would stay in their recursive states and spoil every
    // later sample.
    if (SignalGuards::isNonFinite (x))
        return 0.0f;

    const auto settings = nextSmoothedValues();
    applySettings (settings);
    // Uses channel 0 alone, so a stereo feedback path needs one filter per side.
    if (settings.highPass > highPassSkipBelow)
        x = highPass2.processSample<true> (0, highPass1.processSample<true> (0, x));
    if (settings.lowPass < lowPassSkipAbove)
        x = lowPass2.processSample<false> (0, lowPass1.processSample<false> (0, x));
    return x;
}

bool HpLpFilter::passesThroughSettled() noexcept
{
    // Switched off, processSample returns even a non-finite input as it is, which is not the
    // behaviour promised by true.
    if (! enableCrossfade.enabled.load (std::memory_order_relaxed))
        return false;

    setTargets();
    for (auto* value : { &hpSmoothed, &lpSmoothed, &resonanceSmoothed })
    {
        // Hands over the target without taking a step, so a ramp that starts here is left for
        // processSample to run from its beginning.
        value->smoother.setTargetValue (value->target.load (std::memory_order_relaxed));
        if (value->smoother.isSmoothing())
            return false;
        value->currentValue = value->smoother.getCurrentValue();
    }
    const Settings settings { hpSmoothed.currentValue, lpSmoothed.currentValue, resonanceSmoothed.currentValue };
    // Brings applied up to date although nothing will be filtered, as processSample would have
    // done.
    applySettings (settings);
    // Negated comparisons rather than reversed ones, so that a NaN gives the same answer as the
    // tests in processSample.
    return ! (settings.highPass > highPassSkipBelow) && ! (settings.lowPass < lowPassSkipAbove);
}

void HpLpFilter::clearStates() noexcept
{
    // Coefficients don't depend on the states, so applied stays valid.
    for (auto* stage : { &highPass1, &highPass2, &lowPass1, &lowPass2 })
        stage->reset();
}

void HpLpFilter::reset() noexcept
{
    clearStates();
    for (auto* value : { &hpSmoothed, &lpSmoothed, &resonanceSmoothed })
    {
        // This is the smoother's last target, not the parameter's present value; a newer value is
        // ramped to when setTargets next runs.
        const auto heading = value->smoother.getTargetValue();
        value->smoother.setCurrentAndTargetValue (heading);
        value->target = heading;
        value->currentValue = heading;
    }
}

void HpLpFilter::resetToNeutral() noexcept
{
    clearStates();
    // These are base values alone. Smoothers and coefficients follow when processing next reads
    // them.
    hpFrequency.baseValue = 20.0f;
    lpFrequency.baseValue = 20000.0f;
    resonance.baseValue = neutralQ;
    enableCrossfade.enabled = false;
}
} // namespace zu::dsp
