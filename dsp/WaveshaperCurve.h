#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace zu::dsp
{
// The amplifier's drawable transfer curve over -1..+1: a 1025-point table, its running integral for
// antiderivative anti-aliasing, the outline of the preset it came from and its stored form. Edits
// run on the message thread; the audio thread reads a complete published copy (see acquireShape).
class WaveshaperCurve
{
public:
    static constexpr int tableSize = 1025;
    static constexpr int numPresets = 21;
    static constexpr int customPreset = 20;

    struct ControlPoint
    {
        float x, y;
    };

    // The memory of one anti-aliased signal path, owned by the caller.
    struct AdaaState
    {
        float lastInput = 0.0f;
        double lastAntiderivative = 0.0;
    };

    using Table = std::array<float, tableSize>;
    using Integral = std::array<double, tableSize>;

    // One consistent table and integral, as the audio thread reads it for a whole block.
    struct Shape
    {
        Table table {};
        Integral antiderivative {};

        float lookup (float x) const noexcept;
        double antiderivativeAt (float x) const noexcept;
        float processAdaa (float x, AdaaState& state) const noexcept;
        void resetAdaa (AdaaState& state) const noexcept;
    };

    WaveshaperCurve();

    std::function<void()> onChange;
    Table table {};
    Integral antiderivative {};
    std::vector<ControlPoint> points;
    int editMode = 0;
    int presetIndex = 1;

    float lookup (float x) const noexcept;
    double antiderivativeAt (float x) const noexcept;
    float processAdaa (float x, AdaaState& state) const noexcept;
    void resetAdaa (AdaaState& state) const noexcept;

    void setTableValue (int index, float value);
    void drawLine (float x0, float y0, float x1, float y1);
    void smooth (int passes);
    void loadPreset (int index);
    static juce::String getPresetName (int index);

    // Rebuilds the integral from the table and publishes both to the audio thread.
    void updateAntiderivative();

    juce::String saveToString() const;
    void loadFromString (const juce::String& text);

    // Audio thread, once per block: the newest complete shape. One reader only; never blocks.
    const Shape& acquireShape() noexcept;

private:
    void publish();

    // Triple buffer: the writer fills its own slot and swaps it with the middle one; the reader swaps
    // its slot with the middle one only when that holds something newer, so neither side ever sees
    // a slot the other is writing.
    static constexpr int freshFlag = 4;
    std::array<Shape, 3> slots;
    int writerSlot = 0;
    int readerSlot = 1;
    std::atomic<int> middleSlot { 2 };
    juce::SpinLock writerLock;
};
} // namespace zu::dsp
