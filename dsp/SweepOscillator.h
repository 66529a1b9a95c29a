#pragma once

#include <juce_dsp/juce_dsp.h>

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

    SweepOscillator();

    // Restarts every phase with the rates snapped, tap 1 of each side leading tap 0.
    void prepare (double sampleRate, int maximumBlockSize, float leftRate, float rightRate);

    // Gives both LFOs the shape of a waveform index 0..3; other indices leave the shapes.
    void setShape (int waveform) noexcept;

    // The oscillators glide to new rates over 50 ms.
    void setRates (float leftRate, float rightRate) noexcept;
    void setLeftRate (float leftRate) noexcept;

    // One sample of both sides; with `linked` the right side follows the left side's outputs
    // while its own oscillators keep running.
    void nextStereo (int mode, bool linked, Positions& positions) noexcept;
    // One sample of the left side only (mono).
    void nextLeft (int mode, Positions& positions) noexcept;

    // How far (in samples) tap 1 starts ahead of tap 0 at a rate.
    static int tapLeadSamples (double sampleRate, float rate) noexcept;

private:
    using Oscillator = juce::dsp::Oscillator<float>;

    static void setRate (Oscillator& lfo, std::array<Oscillator, 2>& ramps, float rate) noexcept;
    static float rampPosition (float rampOutput, int mode) noexcept;

    std::array<Oscillator, 2> leftRamps, rightRamps;
    Oscillator leftLfo, rightLfo;
};
} // namespace zu::dsp
