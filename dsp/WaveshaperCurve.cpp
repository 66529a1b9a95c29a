/*
 * Builds, edits, stores and publishes a transfer curve held as a table of outputs over -1..1.
 * Presets fill the table from formulas, edits change it in place, and loads replace it after
 * checking the stored text. Each of these ends in updateAntiderivative, which rebuilds the
 * integral and passes both arrays to publish. From there the audio thread picks them up through
 * acquireShape without taking the edit lock. An edit that skipped that last step would stay
 * unheard.
 */
#include "dsp/WaveshaperCurve.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
namespace
{
    constexpr int lastIndex = WaveshaperCurve::tableSize - 1;
    constexpr int headerBytes = 4;
    constexpr int tableBytes = WaveshaperCurve::tableSize * 4;
    constexpr int pointBytes = 8;
    // The largest blob the header can describe; a declared size above it is refused before decoding.
    constexpr juce::int64 maximumBlobBytes = headerBytes + tableBytes + pointBytes * 65535;

    using Formula = float (*) (float);

    float tanhf (float x) noexcept
    {
        return std::tanh (x);
    }

    // Halves go away from zero, so the stepped curves are symmetric: 0.5 gives 1 and -0.5 gives
    // -1.
    float roundHalfAway (float x) noexcept
    {
        return std::round (x);
    }

    // Mirrors a value at the limit it passed: 1.5 becomes 0.5. One call may not be enough, as 3.5
    // becomes -1.5 and needs a second.
    float foldOnce (float c) noexcept
    {
        if (c > 1.0f)
            return 2.0f - c;
        if (c < -1.0f)
            return -2.0f - c;
        return c;
    }

    // Straight up to the knee, then a tanh that starts with slope 1, so the join has no corner.
    // Knee and span add up to about 1, the level the curve approaches.
    float overdriveKnee (float c) noexcept
    {
        constexpr float knee = 0.33f, span = 0.66999996f;
        if (c > knee)
            return knee + span * tanhf ((c - knee) / span);
        if (c < -knee)
            return -knee + span * tanhf ((c + knee) / span);
        return c;
    }

    // The formula alone fills the table; the outline is a separate list of points that loadPreset
    // copies beside it.
    struct Preset
    {
        const char* name;
        Formula formula;
        std::vector<WaveshaperCurve::ControlPoint> outline;
    };

    float linear (float x) noexcept
    {
        return x;
    }

    // The position in this list is the preset index that saves write out, so reordering would
    // rename stored curves. Index 1 is the fallback for unusable text and the last entry must stay
    // at customPreset.
    const std::array<Preset, WaveshaperCurve::numPresets>& presets()
    {
        static const std::array<Preset, WaveshaperCurve::numPresets> table { {
            { "Linear", linear, { { -1, -1 }, { 1, 1 } } },
            { "Soft Clip", [] (float x)
              { return tanhf (1.5f * x); },
              { { -1, -0.905f }, { -0.5f, -0.635f }, { 0, 0 }, { 0.5f, 0.635f }, { 1, 0.905f } } },
            { "Hard Clip", [] (float x)
              { return std::clamp (1.5f * x, -0.7f, 0.7f); },
              { { -1, -0.7f }, { -0.467f, -0.7f }, { 0.467f, 0.7f }, { 1, 0.7f } } },
            { "Tube Warm", [] (float x)
              { return x >= 0.0f ? tanhf (1.2f * x) : 0.9f * tanhf (1.8f * x); },
              { { -1, -0.85f }, { -0.5f, -0.58f }, { 0, 0 }, { 0.5f, 0.54f }, { 1, 0.83f } } },
            { "Tube Drive", [] (float x)
              { return x >= 0.0f ? tanhf (2.5f * x) : 0.85f * tanhf (3.5f * x); },
              { { -1, -0.85f }, { -0.3f, -0.72f }, { 0, 0 }, { 0.3f, 0.68f }, { 1, 0.99f } } },
            { "Foldback",
              [] (float x)
              {
                  auto c = 2.0f * x;
                  // Table inputs lie within -1..1, so c starts within -2..2 and one fold brings it
                  // into range.
                  while (std::abs (c) > 1.0f)
                      c = foldOnce (c);
                  return c;
              },
              { { -1, 0 }, { -0.5f, -1 }, { 0, 0 }, { 0.5f, 1 }, { 1, 0 } } },
            { "Foldback x2",
              [] (float x)
              {
                  auto c = 4.0f * x;
                  // c starts within -4..4, where two folds are enough: 4 becomes -2, then 0.
                  // Further passes leave a value in range unchanged.
                  for (int i = 0; i < 4; ++i)
                      c = foldOnce (c);
                  return c;
              },
              { { -1, 0 }, { -0.75f, 1 }, { -0.5f, 0 }, { -0.25f, -1 }, { 0, 0 }, { 0.25f, 1 }, { 0.5f, 0 }, { 0.75f, -1 }, { 1, 0 } } },
            { "Asymmetric", [] (float x)
              { return x >= 0.0f ? std::min (1.2f * x, 0.8f) : 0.6f * tanhf (2.0f * x); },
              { { -1, -0.58f }, { -0.5f, -0.46f }, { 0, 0 }, { 0.5f, 0.6f }, { 1, 0.8f } } },
            { "BitCrush 4", [] (float x)
              { return roundHalfAway (x * 16.0f * 0.5f) * 0.125f; },
              { { -1, -1 }, { 1, 1 } } },
            { "BitCrush 8", [] (float x)
              { return roundHalfAway (x * 256.0f * 0.5f) * 0.0078125f; },
              { { -1, -1 }, { 1, 1 } } },
            { "Rectify", [] (float x)
              { return std::abs (x); },
              { { -1, 1 }, { 0, 0 }, { 1, 1 } } },
            { "Half Rect", [] (float x)
              { return std::max (x, 0.0f); },
              { { -1, 0 }, { 0, 0 }, { 1, 1 } } },
            { "S-Curve",
              [] (float x)
              {
                  const auto a = std::abs (x);
                  // Computed on the magnitude, with the sign put back after, since the squared
                  // term would lose it. An input of 0.25 gives 0.1875 - 0.03125 = 0.15625.
                  const auto s = 3.0f * a * a - 2.0f * a * a * a;
                  return x < 0.0f ? -s : s;
              },
              { { -1, -1 }, { -0.5f, -0.5f }, { 0, 0 }, { 0.5f, 0.5f }, { 1, 1 } } },
            { "Sigmoid", [] (float x)
              { return 2.0f / (std::exp (-4.0f * x) + 1.0f) - 1.0f; },
              { { -1, -0.96f }, { -0.5f, -0.76f }, { 0, 0 }, { 0.5f, 0.76f }, { 1, 0.96f } } },
            { "Cheby 2nd", [] (float x)
              { return std::clamp (2.0f * x * x - 1.0f, -1.0f, 1.0f); },
              { { -1, 1 }, { -0.5f, -0.5f }, { 0, -1 }, { 0.5f, -0.5f }, { 1, 1 } } },
            { "Cheby 3rd", [] (float x)
              { return std::clamp (4.0f * x * x * x - 3.0f * x, -1.0f, 1.0f); },
              { { -1, -1 }, { -0.5f, 0.5f }, { 0, 0 }, { 0.5f, -0.5f }, { 1, 1 } } },
            { "West Coast", [] (float x)
              { return std::sin (x * 2.5f * 3.1415927f); },
              { { -1, 0.59f }, { -0.6f, -0.95f }, { -0.2f, 0.59f }, { 0.2f, -0.59f }, { 0.6f, 0.95f }, { 1, -0.59f } } },
            { "Sine Fold", [] (float x)
              { return std::sin (x * 2.0f * 1.5707964f); },
              { { -1, -0.91f }, { -0.5f, -0.71f }, { 0, 0 }, { 0.5f, 0.71f }, { 1, 0.91f } } },
            { "Fuzz",
              [] (float x)
              {
                  const auto c = 4.0f * x;
                  // The halves differ on purpose of shape: the positive one reaches its 0.9 cap at
                  // x = 0.75, the negative one its -0.7 cap near x = -0.34.
                  return c >= 0.0f ? std::min (1.2f * c / (1.0f + c), 0.9f)
                                   : std::max (c / (1.0f + 0.7f * std::abs (c)), -0.7f);
              },
              { { -1, -0.7f }, { -0.25f, -0.55f }, { 0, 0 }, { 0.25f, 0.7f }, { 1, 0.9f } } },
            { "Overdrive", [] (float x)
              { return std::clamp (overdriveKnee (3.0f * x), -1.0f, 1.0f); },
              { { -1, -0.85f }, { -0.33f, -0.33f }, { 0, 0 }, { 0.33f, 0.33f }, { 1, 0.85f } } },
            { "Custom", linear, { { -1, -1 }, { 1, 1 } } },
        } };
        return table;
    }

    // The step is 1/512, exact in binary, so index 0 gives -1, 512 gives 0 and 1024 gives 1
    // without rounding.
    float inputAt (int index) noexcept
    {
        return (float) index * 0.001953125f - 1.0f;
    }

    // Inverse of inputAt, rounded to the closest entry: 0.3 gives 665.6 and so 666. Inputs beyond
    // -1..1 land on the end entries.
    int nearestIndex (float x) noexcept
    {
        return std::clamp ((int) std::round ((x + 1.0f) * 0.5f * 1024.0f), 0, lastIndex);
    }

    void integrate (const WaveshaperCurve::Table& t, WaveshaperCurve::Integral& a) noexcept
    {
        a[0] = 0.0;
        // Trapezoid rule: the mean of two neighbours times the 1/512 step is their sum over 1024.
        // The sum starts at 0 for x = -1, and a table of ones would end at 2. Any start would do
        // for anti-aliasing, which uses differences only.
        for (size_t i = 1; i < a.size(); ++i)
            a[i] = a[i - 1] + ((double) t[i - 1] + (double) t[i]) / 1024.0;
    }

    // Checks the declared size against what the header allows and what the text really holds, so the
    // decoder never allocates a size taken on trust nor zero-fills missing data.
    bool decodeBounded (const juce::String& text, juce::MemoryBlock& block)
    {
        static const juce::String alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
        const auto dot = text.indexOfChar ('.');
        // Refuses text with no dot or no digits before it. At most seven digits pass, so the
        // number below cannot overflow.
        if (dot <= 0 || dot > 7)
            return false;
        const auto digits = text.substring (0, dot);
        const auto payload = text.substring (dot + 1);
        if (! digits.containsOnly ("0123456789") || ! payload.containsOnly (alphabet))
            return false;
        const auto declared = digits.getLargeIntValue();
        if (declared < headerBytes || declared > maximumBlobBytes)
            return false;
        // Each character carries six bits, so the need is rounded up: 4112 bytes are 32896 bits
        // and take 5483 characters.
        if ((juce::int64) payload.length() < (declared * 8 + 5) / 6)
            return false;
        return block.fromBase64Encoding (text) && (juce::int64) block.getSize() == declared;
    }
} // namespace

WaveshaperCurve::WaveshaperCurve()
{
    // This publishes into a single slot, so the other two are filled by the loop below.
    loadPreset (1);
    // Every slot starts complete, so no reader can ever meet an empty table.
    for (auto& slot : slots)
    {
        slot.table = table;
        slot.antiderivative = antiderivative;
    }
}

void WaveshaperCurve::setTableValue (int index, float value)
{
    // An index off the table is ignored, and the preset stays selected.
    if (index < 0 || index > lastIndex)
        return;
    const juce::ScopedLock sl (editLock);
    table[(size_t) index] = std::clamp (value, -1.0f, 1.0f);
    presetIndex = customPreset;
    updateAntiderivative();
}

void WaveshaperCurve::drawLine (float x0, float y0, float x1, float y1)
{
    const juce::ScopedLock sl (editLock);
    auto start = nearestIndex (x0), end = nearestIndex (x1);
    if (start > end)
    {
        // The heights swap with the ends, or the line would slope the wrong way.
        std::swap (start, end);
        std::swap (y0, y1);
    }

    if (start == end)
    {
        // Both ends fell on one entry, where the fraction below would divide by zero; the end
        // point's height wins.
        table[(size_t) start] = std::clamp (y1, -1.0f, 1.0f);
    }
    else
    {
        for (int k = start; k <= end; ++k)
        {
            // Runs from 0 to 1 with both ends included: from entry 512 to 516 the fractions are 0,
            // 0.25, 0.5, 0.75 and 1.
            const auto fraction = (float) (k - start) / (float) (end - start);
            table[(size_t) k] = std::clamp (fraction * (y1 - y0) + y0, -1.0f, 1.0f);
        }
    }
    presetIndex = customPreset;
    updateAntiderivative();
}

void WaveshaperCurve::smooth (int passes)
{
    const juce::ScopedLock sl (editLock);
    for (int pass = 0; pass < passes; ++pass)
    {
        // Writing to a copy lets each entry see its neighbours as they were before the pass. A
        // lone 1 among zeros becomes 0.25, 0.5, 0.25. The two end entries keep their values.
        auto smoothed = table;
        for (size_t k = 1; k < (size_t) lastIndex; ++k)
            smoothed[k] = 0.25f * table[k - 1] + 0.5f * table[k] + 0.25f * table[k + 1];
        table = smoothed;
    }
    presetIndex = customPreset;
    updateAntiderivative();
}

void WaveshaperCurve::loadPreset (int index)
{
    const juce::ScopedLock sl (editLock);
    presetIndex = index;
    points.clear();

    const auto known = index >= 0 && index < numPresets;
    // An unknown index gets the straight line of the custom entry, while presetIndex keeps the
    // number it was given.
    const auto& preset = presets()[(size_t) (known ? index : customPreset)];
    for (int i = 0; i < tableSize; ++i)
        table[(size_t) i] = preset.formula (inputAt (i));
    points.assign (preset.outline.begin(), preset.outline.end());
    updateAntiderivative();
}

juce::String WaveshaperCurve::getPresetName (int index)
{
    if (index < 0 || index >= numPresets)
        return "Unknown";
    return presets()[(size_t) index].name;
}

void WaveshaperCurve::updateAntiderivative()
{
    const juce::ScopedLock sl (editLock);
    // Integral and publication share one hold of the lock, so the published pair belongs together.
    integrate (table, antiderivative);
    publish();
}

// Call with the edit lock held: writerSlot is a plain int that the lock alone protects.
void WaveshaperCurve::publish()
{
    auto& slot = slots[(size_t) writerSlot];
    slot.table = table;
    slot.antiderivative = antiderivative;
    // The release half makes the filled slot visible before its number is. What comes back is a
    // slot the reader does not hold: at first 0 goes in, marked fresh, and 2 comes out. If the
    // reader missed the previous shape, that slot returns here and is overwritten, so the newest
    // wins.
    writerSlot = middleSlot.exchange (writerSlot | freshFlag, std::memory_order_acq_rel) & ~freshFlag;
}

const WaveshaperCurve::Shape& WaveshaperCurve::acquireShape() noexcept
{
    // The relaxed load only decides whether to swap; the exchange's acquire is what makes the
    // slot's contents readable. The old slot goes back without the flag, so it is not taken again
    // as new. The returned reference holds until the next call, which may give the slot back to
    // the writer.
    if ((middleSlot.load (std::memory_order_relaxed) & freshFlag) != 0)
        readerSlot = middleSlot.exchange (readerSlot, std::memory_order_acq_rel) & ~freshFlag;
    return slots[(size_t) readerSlot];
}

juce::String WaveshaperCurve::saveToString() const
{
    juce::MemoryOutputStream out;
    const juce::ScopedLock sl (editLock);
    // takeStoredText reads the fields in this same order: mode, preset, point count, points,
    // table. With two points that is 4 + 16 + 4100 = 4120 bytes.
    out.writeByte ((char) (juce::uint8) editMode);
    out.writeByte ((char) (juce::uint8) presetIndex);
    out.writeShort ((short) (juce::uint16) points.size());
    for (const auto& point : points)
    {
        out.writeFloat (point.x);
        out.writeFloat (point.y);
    }
    for (auto value : table)
        out.writeFloat (value);
    return out.getMemoryBlock().toBase64Encoding();
}

void WaveshaperCurve::loadFromString (const juce::String& text)
{
    // takeStoredText has released the edit lock by now, so the callback does not run under it.
    if (takeStoredText (text) && onChange)
        onChange();
}

// Under the edit lock, so that neither a save nor the editor meets half a load; false when the
// text was unusable and the curve fell back to the default preset.
bool WaveshaperCurve::takeStoredText (const juce::String& text)
{
    const juce::ScopedLock sl (editLock);
    juce::MemoryBlock block;
    if (text.isEmpty() || ! decodeBounded (text, block))
    {
        loadPreset (1);
        return false;
    }

    // The stream reads the block without copying it, so the block must outlive it.
    juce::MemoryInputStream in (block, false);
    editMode = (juce::uint8) in.readByte();
    presetIndex = (juce::uint8) in.readByte();
    // Through uint16, since a count above 32767 would otherwise come out negative.
    const auto count = (int) (juce::uint16) in.readShort();
    // The decoder checked the total size but not the count inside. Past the end the stream would
    // hand out zeros, so a count that does not fit is refused; spare bytes at the end are ignored.
    if ((juce::int64) block.getSize() < headerBytes + tableBytes + (juce::int64) pointBytes * count)
    {
        loadPreset (1);
        return false;
    }

    // Read into locals first, so a text refused further down leaves no partly loaded points or
    // table.
    std::vector<ControlPoint> stored ((size_t) count);
    for (auto& point : stored)
    {
        point.x = in.readFloat();
        point.y = in.readFloat();
    }
    Table storedTable;
    for (auto& value : storedTable)
        value = in.readFloat();

    // A non-finite value would poison the integral and every anti-aliased sample after it.
    const auto finite = [] (float v)
    { return std::isfinite (v); };
    const auto pointsFinite = std::all_of (stored.begin(), stored.end(), [&] (const ControlPoint& p)
                                           { return finite (p.x) && finite (p.y); });
    if (! pointsFinite || ! std::all_of (storedTable.begin(), storedTable.end(), finite))
    {
        loadPreset (1);
        return false;
    }

    // The editor can only draw within -1..1; a stored value beyond it would pin the amplifier's
    // output at the clip or silence it, so it is kept at the nearest end.
    const auto unit = [] (float v)
    { return std::clamp (v, -1.0f, 1.0f); };
    for (auto& point : stored)
        point = { unit (point.x), unit (point.y) };
    std::transform (storedTable.begin(), storedTable.end(), storedTable.begin(), unit);

    points = std::move (stored);
    table = storedTable;
    // The text holds no integral, so it is rebuilt here before the new curve is published.
    updateAntiderivative();
    return true;
}

WaveshaperCurve::Table WaveshaperCurve::copyTable() const
{
    const juce::ScopedLock sl (editLock);
    // The copy is made before the lock is released, so it cannot mix two edits.
    return table;
}
} // namespace zu::dsp
