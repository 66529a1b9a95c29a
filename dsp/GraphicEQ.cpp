/*
 * Holds an editable curve of band values and runs it as a filter bank on the audio thread. Edits
 * change bandFrequencies and bandValues under editLock, then publish copies them into a snapshot
 * that runBands reads, so the audio path does not take that lock. Strength, Q and output come from
 * parameters and are read per block instead. Band values stay in -1 to 1 when edited here and are
 * scaled to dB by the strength.
 */
#include "dsp/GraphicEQ.h"
#include "core/ParameterIds.h"
#include "dsp/EqSlotProcessing.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
namespace
{

    // Entries beyond the band count keep the 20 Hz filler. The constructor uses this set for both
    // the snapshot and the editable copy, so the two start out equal.
    GraphicEqBands::BandSet initialBandSet()
    {
        GraphicEqBands::BandSet set;
        set.frequencies.fill (20.0f);
        const auto table = GraphicEqBands::centreFrequencies (set.numBands);
        std::copy (table.begin(), table.end(), set.frequencies.begin());
        return set;
    }
} // namespace

const std::array<ParameterEntry<GraphicEQ>, 3> GraphicEQ::parameterTable { {
    modulatedEntry<GraphicEQ, &GraphicEQ::strength> (ids::graphicEq::strength),
    modulatedEntry<GraphicEQ, &GraphicEQ::q> (ids::graphicEq::q),
    modulatedEntry<GraphicEQ, &GraphicEQ::output> (ids::graphicEq::output),
} };

// These two entries live under the slot's prefix, apart from the EQ's own parameters. A non-finite
// mode becomes 0, since converting it to int would be undefined.
const std::array<ParameterEntry<GraphicEQ>, 2> GraphicEQ::slotTable { {
    enableEntry<GraphicEQ> (ids::eqSlot::enabled),
    storedEntry<GraphicEQ> (ids::eqSlot::fftMode, [] (GraphicEQ& eq, float value, ValueSource)
                            { eq.fftMode = std::isfinite (value) ? (int) std::clamp (value, 0.0f, 3.0f) : 0; }),
} };

GraphicEQ::GraphicEQ()
    : EffectContract (true), published (initialBandSet()), random (juce::Random::getSystemRandom().nextInt64())
{
    const auto initial = initialBandSet();
    bandFrequencies = initial.frequencies;
    bandValues = initial.values;
}

GraphicEQ::~GraphicEQ()
{
    detach();
}

void GraphicEQ::attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix, const juce::String& newSlotPrefix)
{
    // The slot binding is attached first because bindParameters binds both tables. Without a slot
    // prefix, both use the same one.
    slotBinding.attach (tree, newSlotPrefix.isEmpty() ? newPrefix : newSlotPrefix);
    if (binding.attach (tree, newPrefix))
        bindParameters();
}

void GraphicEQ::bindParameters()
{
    binding.bind<GraphicEQ> (*this, parameterTable);
    slotBinding.bind<GraphicEQ> (*this, slotTable);
}

void GraphicEQ::detach()
{
    binding.detach();
    slotBinding.detach();
}

void GraphicEQ::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (! slotBinding.deliverChange<GraphicEQ> (*this, slotTable, parameterID, newValue))
        binding.deliverChange<GraphicEQ> (*this, parameterTable, parameterID, newValue);
}

void GraphicEQ::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    channels = numChannels;
    enableCrossfade.prepare (maximumBlockSize);
    bank.prepare (sampleRate);
    analyser.reset();
}

void GraphicEQ::reset() noexcept
{
    bank.reset();
}

void GraphicEQ::runBands (float* left, float* right, int numSamples) noexcept
{
    bool bandsChanged = false;
    // The snapshot carries the curve and bandsChanged tells the bank whether it is new; strength
    // and Q go in every block because modulation can move them without an edit.
    const auto& bands = published.read (bandsChanged);
    bank.update (bands, bandsChanged, strength.getModulatedValue(), q.getModulatedValue());
    if (right != nullptr)
        bank.processStereo (left, right, numSamples);
    else
        bank.processMono (left, numSamples);
}

void GraphicEQ::process (float* left, float* right, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    // The analyser is fed only when the mode is above 0. Output gain is applied after the bands,
    // so it shows in the post spectrum but not in the pre one.
    runBlock (left, right, numSamples, {}, [&]
              { processEqSlot (analyser, fftMode.load() > 0, output, left, right, numSamples, [&]
                               { runBands (left, right, numSamples); }); });
}

void GraphicEQ::processStereo (float* left, float* right, int numSamples) noexcept
{
    process (left, right, numSamples);
}

void GraphicEQ::processMono (float* samples, int numSamples) noexcept
{
    process (samples, nullptr, numSamples);
}

// Callers hold editLock, which keeps the copied fields consistent and allows one writer at a time.
void GraphicEQ::publish (bool resetStates)
{
    // A counter rather than a flag: if a later snapshot replaces this one before it is read, the
    // number still differs and the reset request is not lost.
    if (resetStates)
        ++resetGeneration;

    auto& slot = published.writeSlot();
    slot.numBands = numBands.load();
    slot.frequencies = bandFrequencies;
    slot.values = bandValues;
    slot.resetGeneration = resetGeneration;
    published.publish();
}

void GraphicEQ::setNumBands (int count, bool onThisThread)
{
    // Stored before the thread is chosen, so several requests from other threads collapse into the
    // last one when the async update runs.
    requestedBands = GraphicEqBands::snapBandCount (count);
    if (onThisThread || juce::MessageManager::existsAndIsCurrentThread())
    {
        // A queued update has nothing left to do once the count is applied here.
        cancelPendingUpdate();
        applyBandCount (requestedBands.load());
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void GraphicEQ::handleAsyncUpdate()
{
    applyBandCount (requestedBands.load());
}

// Needs editLock, and the caller must then refill bandValues for the new count and publish.
// Frequencies past the count are left as they were.
void GraphicEQ::useBandCount (int count)
{
    numBands = count;
    const auto table = GraphicEqBands::centreFrequencies (count);
    std::copy (table.begin(), table.end(), bandFrequencies.begin());
}

void GraphicEQ::applyBandCount (int count)
{
    const juce::ScopedLock lock (editLock);
    const auto old = numBands.load();
    if (count == old)
        return;

    // Resampling reads the old curve while writing the new one, so it needs a copy.
    const auto previous = bandValues;
    useBandCount (count);
    GraphicEqBands::resample (previous.data(), old, bandValues.data(), count);
    // The bands now sit at other frequencies, so a reset of the filter states is requested too.
    publish (true);
}

void GraphicEQ::randomizeBands()
{
    const juce::ScopedLock lock (editLock);
    // Maps 0..1 to -1..1: a draw of 0.75 gives 0.5.
    for (int i = 0; i < numBands.load(); ++i)
        bandValues[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
    publish (false);
}

void GraphicEQ::randomizeBandsBy (float amount)
{
    const auto a = std::min (amount, 1.0f);
    // Written as a negated comparison so that NaN is turned away as well as tiny and negative
    // amounts.
    if (! (a >= 0.001f))
        return;

    const juce::ScopedLock lock (editLock);
    for (int i = 0; i < numBands.load(); ++i)
    {
        auto& value = bandValues[(size_t) i];
        // With amount 0.25, a value of 0.8 and a mapped draw of 0.4 give 0.1 + 0.6 = 0.7.
        value = std::clamp ((2.0f * random.nextFloat() - 1.0f) * a + (1.0f - a) * value, -1.0f, 1.0f);
    }
    publish (false);
}

void GraphicEQ::resetBands()
{
    const juce::ScopedLock lock (editLock);
    std::fill_n (bandValues.begin(), numBands.load(), 0.0f);
    publish (false);
}

void GraphicEQ::setBandValueNearFrequency (float frequency, float value)
{
    if (! (frequency > 0.0f) || ! std::isfinite (frequency) || ! std::isfinite (value))
        return;

    const juce::ScopedLock lock (editLock);
    // Distance is measured in octaves: between bands at 100 and 200 Hz, 150 Hz picks 200 (0.42
    // octaves away against 0.58). On a tie the lower index stays.
    const auto target = std::log2 (frequency);
    int nearest = 0;
    for (int i = 1; i < numBands.load(); ++i)
        if (std::abs (std::log2 (bandFrequencies[(size_t) i]) - target)
            < std::abs (std::log2 (bandFrequencies[(size_t) nearest]) - target))
            nearest = i;

    bandValues[(size_t) nearest] = std::clamp (value, -1.0f, 1.0f);
    publish (false);
}

bool GraphicEQ::matchImpulseResponse (const juce::File& file)
{
    // The file is read before the lock is taken, so slow disk access does not hold up other edits.
    // A failed read leaves the curve untouched.
    std::vector<float> samples;
    double rate = 0.0;
    if (GraphicEqBands::readImpulseResponse (file, GraphicEqBands::maxImpulseSamples, samples, rate).failed())
        return false;

    const juce::ScopedLock lock (editLock);
    GraphicEqBands::matchToImpulseResponse (samples.data(), (int) samples.size(), rate, bandFrequencies.data(), numBands.load(), bandValues.data());
    publish (false);
    return true;
}

juce::String GraphicEQ::getSeedsString() const
{
    const juce::ScopedLock lock (editLock);
    return GraphicEqBands::encodeSeeds (bandValues.data(), numBands.load());
}

void GraphicEQ::setSeedsFromString (const juce::String& text)
{
    const auto seeds = GraphicEqBands::decodeSeeds (text);
    if (seeds.form == GraphicEqBands::Seeds::Form::invalid)
    {
        // Unreadable text flattens the curve at the current band count; resetBands takes the lock
        // and publishes itself.
        resetBands();
        return;
    }

    const juce::ScopedLock lock (editLock);
    if (seeds.form == GraphicEqBands::Seeds::Form::legacy)
    {
        // The legacy form never changes the band count: its values are stretched or squeezed onto
        // the present bands.
        GraphicEqBands::resample (seeds.values.data(), seeds.count, bandValues.data(), numBands.load());
        publish (false);
        return;
    }

    // A supported count is adopted, so the values can be copied one to one below. Any other count
    // keeps the current bands and is resampled.
    if (GraphicEqBands::isBandCount (seeds.count) && seeds.count != numBands.load())
        useBandCount (seeds.count);

    if (seeds.count == numBands.load())
        std::copy_n (seeds.values.begin(), seeds.count, bandValues.begin());
    else
        GraphicEqBands::resample (seeds.values.data(), seeds.count, bandValues.data(), numBands.load());
    publish (true);
}

void GraphicEQ::setRandomSeed (juce::int64 seed)
{
    const juce::ScopedLock lock (editLock);
    random.setSeed (seed);
}

// Adds the bands' responses in dB, because gains in series multiply. The output gain is not
// included.
float GraphicEQ::getResponseDbAt (float frequency) const noexcept
{
    const auto s = strength.getModulatedValue(), width = q.getModulatedValue();
    float total = 0.0f;
    for (int i = 0; i < numBands.load(); ++i)
    {
        const auto gainDb = s * bandValues[(size_t) i];
        // Strength 12 and value 0.5 give 6 dB; a band this close to 0 dB is skipped to save its
        // design.
        if (std::abs (gainDb) < 0.001f)
            continue;
        const auto c = GraphicEqFilterBank::designBand (bandFrequencies[(size_t) i], gainDb, width, sampleRate);
        total += 20.0f * std::log10 (std::max ((float) c.magnitudeAt (frequency, sampleRate), 1.0e-10f));
    }
    return total;
}
} // namespace zu::dsp
