#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

namespace zu::dsp
{
// The amplifier's drawable transfer curve over -1..+1: a 1025-point table, its running integral for
// antiderivative anti-aliasing, the outline of the preset it came from and its stored form. The
// editor's edits on the message thread and a host's loads and saves on threads of its own all hold
// the edit lock; the audio thread reads a complete published copy (see acquireShape).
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

    // The read side, inline because the amplifier calls it per sample.
    static float lookupIn (const Table& t, float x) noexcept
    {
        float position = 0.0f;
        int i = 0;
        // Written so that a NaN input lands on the first entry instead of an undefined index.
        if (x >= -1.0f)
        {
            position = (std::min (x, 1.0f) + 1.0f) * 0.5f * 1024.0f;
            i = std::clamp ((int) position, 0, tableSize - 2);
        }
        const auto a = t[(size_t) i], b = t[(size_t) i + 1];
        return a + (b - a) * (position - (float) i);
    }

    static double integralIn (const Table& t, const Integral& a, float x) noexcept
    {
        if (x <= -1.0f)
            return (double) t[0] * ((double) x + 1.0) + a[0];
        if (! (x < 1.0f))
            return (double) t[tableSize - 1] * ((double) x - 1.0) + a[tableSize - 1];
        const auto position = ((double) x + 1.0) * 0.5 * 1024.0;
        const auto i = (size_t) std::clamp ((int) position, 0, tableSize - 2);
        return a[i] + (a[i + 1] - a[i]) * (position - (double) i);
    }

    static float adaaStep (const Table& t, const Integral& a, float x, AdaaState& state) noexcept
    {
        const auto f = integralIn (t, a, x);
        const auto u = state.lastInput;
        const auto g = state.lastAntiderivative;
        state.lastInput = x;
        state.lastAntiderivative = f;

        const auto d = (double) x - (double) u;
        if (std::abs (d) < 1.0e-10)
            return lookupIn (t, (u + x) * 0.5f);
        return (float) ((f - g) / d);
    }

    // One consistent table and integral, as the audio thread reads it for a whole block.
    struct Shape
    {
        Table table {};
        Integral antiderivative {};

        float lookup (float x) const noexcept { return lookupIn (table, x); }
        double antiderivativeAt (float x) const noexcept { return integralIn (table, antiderivative, x); }
        float processAdaa (float x, AdaaState& state) const noexcept { return adaaStep (table, antiderivative, x, state); }
        void resetAdaa (AdaaState& state) const noexcept { state = { 0.0f, antiderivativeAt (0.0f) }; }
    };

    // A callback that an editor assigns on the message thread while a state load on a host thread
    // may be calling it: both sides hold its lock, so the old callback is never destroyed mid-call.
    // It must only post (the lock is held while it runs).
    class ChangeCallback
    {
    public:
        ChangeCallback& operator= (std::function<void()> newCallback)
        {
            const juce::ScopedLock sl (lock);
            callback.swap (newCallback);
            return *this;
        }

        explicit operator bool() const
        {
            const juce::ScopedLock sl (lock);
            return callback != nullptr;
        }

        void operator()() const
        {
            const juce::ScopedLock sl (lock);
            if (callback)
                callback();
        }

    private:
        juce::CriticalSection lock;
        std::function<void()> callback;
    };

    WaveshaperCurve();

    ChangeCallback onChange;
    Table table {};
    Integral antiderivative {};
    std::vector<ControlPoint> points;
    // Written by loads on whichever thread the host uses, read by the curve editor.
    std::atomic<int> editMode { 0 };
    std::atomic<int> presetIndex { 1 };

    float lookup (float x) const noexcept { return lookupIn (table, x); }
    double antiderivativeAt (float x) const noexcept { return integralIn (table, antiderivative, x); }
    float processAdaa (float x, AdaaState& state) const noexcept { return adaaStep (table, antiderivative, x, state); }
    void resetAdaa (AdaaState& state) const noexcept { state = { 0.0f, antiderivativeAt (0.0f) }; }

    void setTableValue (int index, float value);
    void drawLine (float x0, float y0, float x1, float y1);
    void smooth (int passes);
    void loadPreset (int index);
    static juce::String getPresetName (int index);

    // Rebuilds the integral from the table and publishes both to the audio thread.
    void updateAntiderivative();

    juce::String saveToString() const;
    void loadFromString (const juce::String& text);

    // The table as it stands between edits and loads, for the editor to draw.
    Table copyTable() const;

    // Audio thread, once per block: the newest complete shape. One reader only; never blocks.
    const Shape& acquireShape() noexcept;

private:
    bool takeStoredText (const juce::String& text);
    void publish();

    // Held by every edit, load and save, and by whoever copies the table; never by the audio thread.
    // Recursive: a load that falls back to a preset takes it again.
    mutable juce::CriticalSection editLock;

    // Triple buffer: the writer (under the edit lock) fills its own slot and swaps it with the middle
    // one; the reader swaps its slot with the middle one only when that holds something newer, so
    // neither side ever sees a slot the other is writing.
    static constexpr int freshFlag = 4;
    std::array<Shape, 3> slots;
    int writerSlot = 0;
    int readerSlot = 1;
    std::atomic<int> middleSlot { 2 };
};
} // namespace zu::dsp
