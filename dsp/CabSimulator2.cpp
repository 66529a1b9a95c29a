/*
 * Shapes mono or stereo audio in place with a high-pass, a low shelf, nine peaks, a high shelf, a
 * low-pass and a volume gain, all run by one engine. A single table ties each parameter ID to the
 * value or setter it drives, and both binding and later changes go through it. The audio path
 * reads those values anew for each slice and hands them to the engine, so a change is heard from
 * the next slice on. prepare comes before processing, since it sets the slice length and the
 * engine's sample rate.
 */
#include "dsp/CabSimulator2.h"
#include "core/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zu::dsp
{
namespace
{
    struct PeakDefaults
    {
        float frequency, gain, q;
    };

    // Starting values in peak order, lowest frequency first; the constructor copies them into the
    // base values.
    constexpr std::array<PeakDefaults, CabSimulator2::numPeaks> peakDefaults { {
        { 220.0f, -3.0f, 5.0f },
        { 400.0f, -2.0f, 1.0f },
        { 500.0f, -3.4f, 4.0f },
        { 800.0f, -2.4f, 5.0f },
        { 1200.0f, -6.0f, 6.0f },
        { 1500.0f, -6.0f, 6.6f },
        { 1600.0f, -3.0f, 2.0f },
        { 2300.0f, 5.0f, 4.0f },
        { 3200.0f, 4.0f, 3.0f },
    } };

    // makePeakID writes the peak number as a single character, so a tenth peak would give a wrong
    // ID.
    static_assert (CabSimulator2::numPeaks == ids::cab::numPeaks && ids::cab::numPeaks < 10, "one digit per peak number");

    // A peak's full ID ("cabPeak3Freq"), composed once at compile time so the table can point at it.
    struct PeakID
    {
        // Zero-filled, so the text ends in a null as long as prefix, digit and suffix take at most
        // 31 characters.
        std::array<char, 32> text {};
    };

    constexpr PeakID makePeakID (int number, const char* suffix)
    {
        PeakID id;
        size_t n = 0;
        for (auto* c = ids::cab::peakPrefix; *c != 0; ++c)
            id.text[n++] = *c;
        id.text[n++] = (char) ('0' + number);
        for (auto* c = suffix; *c != 0; ++c)
            id.text[n++] = *c;
        return id;
    }

    using PeakFamily = std::array<ModulatedParameter, CabSimulator2::numPeaks> CabSimulator2::*;
    // The order must match the suffixes in peakIDs: a row's ID and its value are found separately,
    // from the same row number.
    constexpr std::array<PeakFamily, 3> peakFamilies { &CabSimulator2::peakFrequency, &CabSimulator2::peakGain, &CabSimulator2::peakQ };

    // Frequency, gain and Q IDs of every peak, in that family order.
    constexpr auto peakIDs = []
    {
        constexpr std::array<const char*, 3> suffixes { ids::cab::peakFreq, ids::cab::peakGain, ids::cab::peakQ };
        std::array<PeakID, 3 * CabSimulator2::numPeaks> list {};
        for (size_t f = 0; f < suffixes.size(); ++f)
            for (int k = 0; k < CabSimulator2::numPeaks; ++k)
                list[f * CabSimulator2::numPeaks + (size_t) k] = makePeakID (k + 1, suffixes[f]);
        return list;
    }();

    // Finds the value for a row of peakIDs. Row 20 gives family 20 / 9 = 2 (Q) and index 20 % 9 =
    // 2, the third peak; peakIDs[20] was likewise built from the Q suffix and number 3.
    template <size_t row>
    ModulatedParameter* peakValue (CabSimulator2& cab) noexcept
    {
        return &(cab.*peakFamilies[row / CabSimulator2::numPeaks])[row % CabSimulator2::numPeaks];
    }

    template <size_t... rows>
    constexpr std::array<ParameterEntry<CabSimulator2>, sizeof...(rows)> peakRows (std::index_sequence<rows...>)
    {
        // The entries keep pointers into peakIDs, which works because that array has static
        // storage.
        return { ParameterEntry<CabSimulator2> { peakIDs[rows].text.data(), peakValue<rows> }... };
    }

    // Stores the section count rather than the choice index, so the audio path can pass it
    // straight to the engine.
    template <std::atomic<int> CabSimulator2::*sections>
    void applyCascade (CabSimulator2& cab, float value, ValueSource) noexcept
    {
        cab.*sections = CabSimulator2::sectionsForChoice (value);
    }
} // namespace

using Cab = CabSimulator2;

// 5 rows, then 27 for the peaks, then 9: numRows must equal 41. A new parameter needs its row here
// and a matching numRows.
const std::array<ParameterEntry<CabSimulator2>, CabSimulator2::numRows> CabSimulator2::parameterTable = joinTables (
    joinTables (
        std::array<ParameterEntry<Cab>, 5> {
            modulatedEntry<Cab, &Cab::highPassFrequency> (ids::cab::hpFreq),
            modulatedEntry<Cab, &Cab::highPassQ> (ids::cab::hpQ),
            modulatedEntry<Cab, &Cab::lowShelfFrequency> (ids::cab::lowShelfFreq),
            modulatedEntry<Cab, &Cab::lowShelfGain> (ids::cab::lowShelfGain),
            modulatedEntry<Cab, &Cab::lowShelfQ> (ids::cab::lowShelfQ),
        },
        peakRows (std::make_index_sequence<3 * numPeaks>())),
    std::array<ParameterEntry<Cab>, 9> {
        modulatedEntry<Cab, &Cab::highShelfFrequency> (ids::cab::highShelfFreq),
        modulatedEntry<Cab, &Cab::highShelfGain> (ids::cab::highShelfGain),
        modulatedEntry<Cab, &Cab::highShelfQ> (ids::cab::highShelfQ),
        modulatedEntry<Cab, &Cab::lowPassFrequency> (ids::cab::lpFreq),
        modulatedEntry<Cab, &Cab::lowPassQ> (ids::cab::lpQ),
        modulatedEntry<Cab, &Cab::volume> (ids::cab::volume),
        enableEntry<Cab> (ids::cab::enabled),
        storedEntry<Cab> (ids::cab::hpCascade, applyCascade<&Cab::highPassSections>),
        storedEntry<Cab> (ids::cab::lpCascade, applyCascade<&Cab::lowPassSections>),
    });

CabSimulator2::CabSimulator2()
    : EffectContract (true)
{
    for (size_t k = 0; k < (size_t) numPeaks; ++k)
    {
        peakFrequency[k].baseValue = peakDefaults[k].frequency;
        peakGain[k].baseValue = peakDefaults[k].gain;
        peakQ[k].baseValue = peakDefaults[k].q;
    }
    // Clears the filter memory when the fade calls back at silence, where the jump in state can't
    // be heard.
    transitionFade.silentCallback = [this]
    { reset(); };
}

CabSimulator2::~CabSimulator2()
{
    detach();
}

// Maps a choice to 1, 2, 4 or 8 sections. The fraction is dropped and the index clamped: 2.7 gives
// 4, -1 gives 1, 9 gives 8. NaN and infinity give 1, as converting them to int is undefined.
int CabSimulator2::sectionsForChoice (float choiceIndex) noexcept
{
    static constexpr int counts[] = { 1, 2, 4, 8 };
    const auto index = std::isfinite (choiceIndex) ? std::clamp ((int) choiceIndex, 0, 3) : 0;
    return counts[index];
}

void CabSimulator2::attach (juce::AudioProcessorValueTreeState* tree)
{
    if (binding.attach (tree, {}))
        bindParameters();
}

void CabSimulator2::bindParameters()
{
    binding.bind<CabSimulator2> (*this, parameterTable);
    // Comes after the bind, so the engine is set from the values the bind leaves.
    updateSections();
}

void CabSimulator2::detach()
{
    binding.detach();
}

void CabSimulator2::parameterChanged (const juce::String& parameterID, float value)
{
    binding.deliverChange<CabSimulator2> (*this, parameterTable, parameterID, value);
}

// Passes the modulated values, not the base values, to the engine. It runs for each slice, which
// is how modulation reaches the filters.
void CabSimulator2::updateSections() noexcept
{
    engine.setHighPass (highPassFrequency.getModulatedValue(), highPassQ.getModulatedValue());
    engine.setLowShelf ({ lowShelfFrequency.getModulatedValue(), lowShelfGain.getModulatedValue(), lowShelfQ.getModulatedValue() });
    for (size_t k = 0; k < (size_t) numPeaks; ++k)
        engine.setPeak ((int) k, { peakFrequency[k].getModulatedValue(), peakGain[k].getModulatedValue(), peakQ[k].getModulatedValue() });
    engine.setHighShelf ({ highShelfFrequency.getModulatedValue(), highShelfGain.getModulatedValue(), highShelfQ.getModulatedValue() });
    engine.setLowPass (lowPassFrequency.getModulatedValue(), lowPassQ.getModulatedValue());
}

void CabSimulator2::prepare (double sampleRate, int maximumBlockSize, int)
{
    // At least 1, so the slice loops always advance once prepared.
    maximumBlock = std::max (maximumBlockSize, 1);
    enableCrossfade.prepare (maximumBlock);
    engine.prepare (sampleRate);
    updateSections();
}

void CabSimulator2::reset() noexcept
{
    engine.reset();
}

// Handles at most maximumBlock samples, the length enableCrossfade was prepared for. A null right
// channel selects the mono path.
void CabSimulator2::processSlice (float* left, float* right, int numSamples) noexcept
{
    // The engine scrubs non-finite input itself before its sections.
    bool ran = false;
    runBlock (left, right, numSamples, { .scrubInput = false }, [&]
              {
        // Set inside the callback because runBlock decides whether the callback runs; the fade
        // below depends on it.
        ran = true;
        juce::ScopedNoDenormals noDenormals;
        updateSections();
        const auto gain = tone::CabinetEngine::decibelsToGain (volume.getModulatedValue());
        if (right != nullptr)
            engine.processStereo (left, right, numSamples, highPassSections, lowPassSections, gain);
        else
            engine.processMono (left, numSamples, highPassSections, lowPassSections, gain); });

    // The panel's fade acts on the crossfaded output, and only while the cabinet runs.
    if (ran && ! transitionFade.isIdle())
        transitionFade.process (left, numSamples, right);
}

void CabSimulator2::processStereo (float* left, float* right, int numSamples) noexcept
{
    // Splits longer blocks: with a maximum of 512, 1200 samples run as 512, 512 and 176. A
    // maximumBlock of 0 leaves the audio untouched, where a step of 0 would otherwise loop
    // forever.
    for (int done = 0; maximumBlock > 0 && done < numSamples; done += maximumBlock)
        processSlice (left + done, right + done, std::min (maximumBlock, numSamples - done));
}

void CabSimulator2::processMono (float* samples, int numSamples) noexcept
{
    for (int done = 0; maximumBlock > 0 && done < numSamples; done += maximumBlock)
        processSlice (samples + done, nullptr, std::min (maximumBlock, numSamples - done));
}
} // namespace zu::dsp
