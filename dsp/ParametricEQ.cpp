/*
 * Runs a series of parametric bands whose settings arrive from the parameter tree and become
 * filter coefficients just before a band is processed. Two constant tables map IDs to setters;
 * these store the values and, where coefficients depend on them, raise needsUpdate, which runBands
 * lowers when it refreshes a running band in the filter bank. Removing a band rewrites several at
 * once, so editGeneration tells the audio thread when they are in flux. Call prepare before
 * processing, as it sets the sample rate and clears the record of the last block.
 */
#include "dsp/ParametricEQ.h"
#include "core/ParameterIds.h"
#include "dsp/EqSlotProcessing.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
namespace
{
    // The values double as column numbers: they index bandFieldSuffixes and give a row's place
    // within its band, so both orders and numBandFields must change together.
    enum BandField
    {
        typeField,
        frequencyField,
        gainField,
        qField,
        activeField
    };

    constexpr const char* bandFieldSuffixes[] = { ids::parametricEq::bandType, ids::parametricEq::bandFreq, ids::parametricEq::bandGain, ids::parametricEq::bandQ, ids::parametricEq::bandActive };

    // "Type0", "Freq0", ... "Active31": the band rows' suffixes, made once at compile time.
    template <int numBands, int numFields>
    struct BandSuffixes
    {
        // The names start zeroed and the constructor writes no terminator, so suffix plus digits
        // must stay within fifteen characters.
        std::array<std::array<char, 16>, (size_t) (numBands* numFields)> names {};

        constexpr BandSuffixes()
        {
            for (int band = 0; band < numBands; ++band)
                for (int field = 0; field < numFields; ++field)
                {
                    auto& name = names[(size_t) (band * numFields + field)];
                    size_t length = 0;
                    for (const char* c = bandFieldSuffixes[field]; *c != 0; ++c)
                        name[length++] = *c;
                    // Band 7 gets a single digit; band 31 gets 31 / 10 = 3 here and 31 % 10 = 1
                    // below.
                    if (band >= 10)
                        name[length++] = (char) ('0' + band / 10);
                    name[length] = (char) ('0' + band % 10);
                }
        }
    };
    int truncated (float value) noexcept
    {
        // Casting a float outside the int range is undefined, so the value is clamped first; NaN
        // and infinity become 0. The cast drops the fraction: 2.9 gives 2 and -0.5 gives 0.
        return std::isfinite (value) ? (int) std::clamp (value, -1.0e6f, 1.0e6f) : 0;
    }

    bool isValidIndex (int index) noexcept
    {
        // Tests against the capacity rather than numBands, so the getters also answer for bands
        // not in use.
        return index >= 0 && index < ParametricEQ::maxBands;
    }
} // namespace

// The suffix builder writes at most two digits, hence the limit below 100.
static_assert (ParametricEQ::maxBands == ids::parametricEq::numBands && ParametricEQ::maxBands < 100);

namespace
{
    // Needs static storage, because the table rows keep pointers into these names.
    constexpr BandSuffixes<ParametricEQ::maxBands, (int) std::size (bandFieldSuffixes)> bandSuffixes;
} // namespace

template <size_t row>
constexpr ParameterEntry<ParametricEQ> ParametricEQ::bandRow()
{
    // Row 57 is band 57 / 5 = 11 and field 57 % 5 = 2, the gain of band 11. Rows count from the
    // first band here; in parameterTable the same row sits at 4 + 57 = 61.
    constexpr int band = (int) row / numBandFields, field = (int) row % numBandFields;
    // band and field are constants, so the lambda needs no capture and can convert to the plain
    // function pointer a ParameterEntry holds.
    auto apply = [] (ParametricEQ& eq, float value, ValueSource)
    { eq.setBandValue (band, field, value); };

    // Stays null for type and active, which are plain atomics with no modulation to attach.
    ModulatedParameter* (*modulated) (ParametricEQ&) = nullptr;
    if constexpr (field == frequencyField)
        modulated = [] (ParametricEQ& eq)
        { return &eq.bands[(size_t) band].frequency; };
    else if constexpr (field == gainField)
        modulated = [] (ParametricEQ& eq)
        { return &eq.bands[(size_t) band].gain; };
    else if constexpr (field == qField)
        modulated = [] (ParametricEQ& eq)
        { return &eq.bands[(size_t) band].q; };
    return { bandSuffixes.names[row].data(), modulated, apply };
}

template <size_t... rows>
constexpr std::array<ParameterEntry<ParametricEQ>, sizeof...(rows)> ParametricEQ::bandRows (std::index_sequence<rows...>)
{
    return { { bandRow<rows>()... } };
}

// output has no setter, so its value goes straight to its base: it is not part of a band's
// settings and needs no band refresh.
const std::array<ParameterEntry<ParametricEQ>, ParametricEQ::numRows> ParametricEQ::parameterTable = joinTables (
    std::array<ParameterEntry<ParametricEQ>, numGlobalRows> { {
        storedEntry<ParametricEQ> (ids::parametricEq::numBandsInUse, [] (ParametricEQ& eq, float value, ValueSource)
                                   { eq.numBands = std::clamp (truncated (value), 0, maxBands); }),
        modulatedEntry<ParametricEQ, &ParametricEQ::output> (ids::parametricEq::output),
        modulatedEntry<ParametricEQ, &ParametricEQ::globalQ> (ids::parametricEq::globalQ, [] (ParametricEQ& eq, float value, ValueSource)
                                                              { eq.setGlobal (eq.globalQ, value); }),
        modulatedEntry<ParametricEQ, &ParametricEQ::globalGain> (ids::parametricEq::globalGain, [] (ParametricEQ& eq, float value, ValueSource)
                                                                 { eq.setGlobal (eq.globalGain, value); }),
    } },
    bandRows (std::make_index_sequence<(size_t) (maxBands* numBandFields)>()));

const std::array<ParameterEntry<ParametricEQ>, 2> ParametricEQ::slotTable { {
    enableEntry<ParametricEQ> (ids::eqSlot::enabled),
    storedEntry<ParametricEQ> (ids::eqSlot::fftMode, [] (ParametricEQ& eq, float value, ValueSource)
                               { eq.fftMode = truncated (value); }),
} };

ParametricEQ::ParametricEQ()
    : EffectContract (true)
{
}

ParametricEQ::~ParametricEQ()
{
    // The tree holds a pointer to this listener, so the registrations must end before the object
    // does.
    detach();
}

void ParametricEQ::attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix, const juce::String& newSlotPrefix)
{
    // Both bindings must have moved to the new tree before bindParameters uses them. With a null
    // tree they only detach, and the stored values remain.
    slotBinding.attach (tree, newSlotPrefix.isEmpty() ? newPrefix : newSlotPrefix);
    if (binding.attach (tree, newPrefix))
        bindParameters();
}

void ParametricEQ::bindParameters()
{
    binding.bind<ParametricEQ> (*this, parameterTable);
    slotBinding.bind<ParametricEQ> (*this, slotTable);
    for (auto& band : bands)
        band.needsUpdate = true;
}

void ParametricEQ::detach()
{
    binding.detach();
    slotBinding.detach();
}

void ParametricEQ::parameterChanged (const juce::String& parameterID, float newValue)
{
    // The full ID decides which table applies, so this works even when both bindings share a
    // prefix. An ID in neither table is ignored.
    if (! slotBinding.deliverChange<ParametricEQ> (*this, slotTable, parameterID, newValue))
        binding.deliverChange<ParametricEQ> (*this, parameterTable, parameterID, newValue);
}

void ParametricEQ::setGlobal (ModulatedParameter& value, float newValue) noexcept
{
    value.baseValue = newValue;
    // Both globals enter every band's settings, so all bands are marked, idle ones included.
    for (auto& band : bands)
        band.needsUpdate = true;
}

void ParametricEQ::setBandValue (int index, int field, float newValue) noexcept
{
    auto& band = bands[(size_t) index];
    switch (field)
    {
        case typeField:
            band.type = truncated (newValue);
            break;
        case frequencyField:
            band.frequency.baseValue = newValue;
            break;
        case gainField:
            band.gain.baseValue = newValue;
            break;
        case qField:
            band.q.baseValue = newValue;
            break;
        // Switching a band on or off leaves its coefficients valid, so this case returns before
        // the flag is raised; runBands reads active itself.
        case activeField:
            band.active = newValue > 0.5f;
            return;
        default:
            return;
    }
    band.needsUpdate = true;
}

void ParametricEQ::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    channels = numChannels;
    enableCrossfade.prepare (maximumBlockSize);

    std::array<ParametricBandSettings, maxBands> settings;
    for (int i = 0; i < maxBands; ++i)
        settings[(size_t) i] = settingsOf (i);
    bank.prepare (sampleRate, settings);
    // With the record cleared, a first block that falls within an edit runs no bands.
    ranLastBlock.fill (false);
    lastBlockBandCount = 0;
    analyser.reset();
}

void ParametricEQ::reset() noexcept
{
    bank.reset();
}

ParametricBandSettings ParametricEQ::settingsOf (int index) const noexcept
{
    return settingsOf (index, globalGain.getModulatedValue(), globalQ.getModulatedValue());
}

ParametricBandSettings ParametricEQ::settingsOf (int index, float gainRange, float qMultiplier) const noexcept
{
    const auto& band = bands[(size_t) index];
    ParametricBandSettings s;
    s.type = band.type.load();
    s.frequency = band.frequency.getModulatedValue();
    s.bandGain = band.gain.getModulatedValue();
    s.bandQ = band.q.getModulatedValue();
    s.globalGain = gainRange;
    s.globalQ = qMultiplier;
    return s;
}

void ParametricEQ::runBands (float* left, float* right, int numSamples) noexcept
{
    // An odd generation means removeBand is moving bands: the block then reuses the previous
    // count, run flags and coefficients. Otherwise the number read here is compared again at the
    // end, which also catches an edit that began and finished in between, say 4 becoming 6.
    const auto generation = editGeneration.load (std::memory_order_acquire);
    const bool editing = (generation & 1u) != 0;
    const auto count = editing ? lastBlockBandCount : numBands.load();
    const auto gainRange = globalGain.getModulatedValue(), qMultiplier = globalQ.getModulatedValue();

    for (int i = 0; i < count; ++i)
    {
        auto& band = bands[(size_t) i];
        if (! editing)
        {
            ranLastBlock[(size_t) i] = band.active.load() && band.type.load() != (int) EqBandType::off;
            // The flag is consumed only for a band that runs, so one changed while off keeps it
            // until it is switched on. Passing the settings every block lets the bank notice
            // modulation, which raises no flag.
            if (ranLastBlock[(size_t) i])
                bank.updateBand (i, settingsOf (i, gainRange, qMultiplier), band.needsUpdate.exchange (false));
        }
        if (ranLastBlock[(size_t) i])
            bank.processBand (i, left, right, numSamples);
    }
    lastBlockBandCount = count;

    // An edit that began during this block may have been read half done: remake everything next time.
    if (! editing && editGeneration.load (std::memory_order_acquire) != generation)
        for (auto& band : bands)
            band.needsUpdate = true;
}

void ParametricEQ::process (float* left, float* right, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    runBlock (left, right, numSamples, {}, [&]
              { processEqSlot (analyser, fftMode.load() > 0, output, left, right, numSamples, [&]
                               { runBands (left, right, numSamples); }); });
}

void ParametricEQ::processStereo (float* left, float* right, int numSamples) noexcept
{
    process (left, right, numSamples);
}

void ParametricEQ::processMono (float* samples, int numSamples) noexcept
{
    // The null right channel travels unchanged to the bank, which then runs one section per band.
    process (samples, nullptr, numSamples);
}

// With four bands and index 1, band 2 moves to 1, band 3 to 2, place 3 returns to defaults and the
// count becomes 3. Only these members change; the parameter tree is not written here.
void ParametricEQ::removeBand (int index)
{
    const auto n = numBands.load();
    // Returns before the first increment, so the generation is left even.
    if (index < 0 || index >= n)
        return;

    editGeneration.fetch_add (1, std::memory_order_acq_rel);
    // Going upwards reads each source before it is overwritten.
    for (int a = index; a < n - 1; ++a)
    {
        auto& to = bands[(size_t) a];
        const auto& from = bands[(size_t) a + 1];
        to.type = from.type.load();
        // The current value, modulation included, becomes the neighbour's base; the modulation
        // attachment stays with the position.
        to.frequency.baseValue = from.frequency.getModulatedValue();
        to.gain.baseValue = from.gain.getModulatedValue();
        to.q.baseValue = from.q.getModulatedValue();
        to.active = from.active.load();
        to.needsUpdate = true;
    }

    auto& last = bands[(size_t) n - 1];
    // These match the initialisers of Band, so a band later added at this place starts like a
    // fresh one.
    last.type = (int) EqBandType::peak;
    last.frequency.baseValue = 1000.0f;
    last.gain.baseValue = 0.0f;
    last.q.baseValue = 0.5f;
    last.active = true;
    numBands = n - 1;
    editGeneration.fetch_add (1, std::memory_order_acq_rel);
}

// In this and the following getters an index outside the array gives a fixed fallback.
int ParametricEQ::getBandType (int index) const noexcept
{
    return isValidIndex (index) ? bands[(size_t) index].type.load() : (int) EqBandType::peak;
}

float ParametricEQ::getBandFrequency (int index) const noexcept
{
    return isValidIndex (index) ? bands[(size_t) index].frequency.getModulatedValue() : 1000.0f;
}

float ParametricEQ::getBandGain (int index) const noexcept
{
    return isValidIndex (index) ? bands[(size_t) index].gain.getModulatedValue() : 0.0f;
}

float ParametricEQ::getBandQ (int index) const noexcept
{
    return isValidIndex (index) ? bands[(size_t) index].q.getModulatedValue() : 0.707f;
}

float ParametricEQ::getBandGainDb (int index) const noexcept
{
    // A band's gain is a factor of the global range: 0.5 with a range of 24 gives 12 dB.
    return isValidIndex (index) ? getBandGain (index) * globalGain.getModulatedValue() : 0.0f;
}

bool ParametricEQ::isBandActive (int index) const noexcept
{
    return isValidIndex (index) && bands[(size_t) index].active.load();
}

void ParametricEQ::getMagnitudeResponse (const float* frequencies, float* magnitudes, int count) const noexcept
{
    // The bands run in series, so their linear magnitudes multiply, starting from 1: 2.0 and 0.5
    // at one frequency give 1.0. The max turns a negative count into an empty range.
    std::fill (magnitudes, magnitudes + std::max (count, 0), 1.0f);
    const auto n = numBands.load();
    const auto gainRange = globalGain.getModulatedValue(), qMultiplier = globalQ.getModulatedValue();
    for (int i = 0; i < n; ++i)
    {
        const auto& band = bands[(size_t) i];
        if (! band.active.load() || band.type.load() == (int) EqBandType::off)
            continue;
        // Designed afresh from the settings, because the bank's coefficients belong to the audio
        // thread. The output level takes no part in the result.
        const auto c = designParametricBand (settingsOf (i, gainRange, qMultiplier), sampleRate);
        for (int j = 0; j < count; ++j)
            magnitudes[j] *= (float) c.magnitudeAt (frequencies[j], sampleRate);
    }
}
} // namespace zu::dsp
