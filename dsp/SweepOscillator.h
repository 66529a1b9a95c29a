#pragma once

#include "dsp/LfoPhase.h"
#include "dsp/SweepShapes.h"

#include <array>

namespace zu::dsp
{
// The sweep oscillators of a flanger or phaser: per side one shaped LFO for the "Normal" sweep
// and two sawtooth ramps, a quarter cycle apart, for the two barberpole taps. Audio thread and
// prepare only.
class SweepOscillator
{
public:
    enum Mode
    {
        normal = 0,
        barberpoleUp = 1,
        barberpoleDown = 2
    };

    // Sweep positions (0..1) of one sample; tap 1 is used by the barberpole modes only.
    struct Positions
    {
        std::array<float, 2> left {}, right {};
    };

    SweepOscillator() noexcept;

    // Restarts every phase with the rates snapped, tap 1 of each side leading tap 0.
    void prepare (double sampleRate, int maximumBlockSize, float leftRate, float rightRate);

    // Gives both LFOs the shape of a waveform index 0..3; other indices leave the shapes.
    void setShape (int waveform) noexcept;

    // The oscillators glide to new rates over 50 ms.
    void setRates (float leftRate, float rightRate) noexcept;
    void setLeftRate (float leftRate) noexcept;

    // One sample of both sides; with `linked` the right side follows the left side's outputs
    // while its own oscillators keep running. Inline: the effects call it every sample.
    void nextStereo (int mode, bool linked, Positions& positions) noexcept
    {
        if (mode == normal)
        {
            const auto left = leftLfo.advance();
            const auto right = rightLfo.advance();
            const auto leftOutput = shape (left);
            positions.left[0] = SweepShapes::position (leftOutput);
            // Equal phases give equal outputs: the shape is evaluated once for both.
            positions.right[0] = linked || right == left ? positions.left[0] : SweepShapes::position (shape (right));
            return;
        }

        for (size_t k = 0; k < 2; ++k)
        {
            const auto left = leftRamps[k].advance();
            const auto right = rightRamps[k].advance();
            positions.left[k] = rampPosition (left, mode);
            positions.right[k] = linked || right == left ? positions.left[k] : rampPosition (right, mode);
        }
    }

    // One sample of the left side only (mono).
    void nextLeft (int mode, Positions& positions) noexcept
    {
        if (mode == normal)
        {
            positions.left[0] = SweepShapes::position (shape (leftLfo.advance()));
            return;
        }

        for (size_t k = 0; k < 2; ++k)
            positions.left[k] = rampPosition (leftRamps[k].advance(), mode);
    }

    // How far (in samples) tap 1 starts ahead of tap 0 at a rate.
    static int tapLeadSamples (double sampleRate, float rate) noexcept;

private:
    static void setRate (LfoPhase& lfo, std::array<LfoPhase, 2>& ramps, float rate) noexcept;
    static float rampPosition (float x, int mode) noexcept
    {
        const auto output = SweepShapes::sawtooth (x);
        return SweepShapes::position (mode == barberpoleDown ? -output : output);
    }

    float shape (float x) const noexcept { return lfoShape == &SweepShapes::sine ? SweepShapes::sine (x) : lfoShape (x); }

    std::array<LfoPhase, 2> leftRamps, rightRamps;
    LfoPhase leftLfo, rightLfo;
    SweepShapes::Shape lfoShape = &SweepShapes::sine;
};
} // namespace zu::dsp
