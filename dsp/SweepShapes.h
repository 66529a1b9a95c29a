#pragma once

namespace zu::dsp
{
// The stateless pieces of the flanger's, phaser's and tremolo's sweeps: LFO shapes of x in
// -pi..pi (x = phase - pi), sweep positions and the barberpole tap weights.
struct SweepShapes
{
    using Shape = float (*) (float);

    static float sine (float x) noexcept;
    static float triangle (float x) noexcept;
    static float square (float x) noexcept;
    static float sawtooth (float x) noexcept;

    // The tremolo's own triangle and square (its square is -1 where the sine is exactly 0).
    static float tremoloTriangle (float x) noexcept;
    static float tremoloSquare (float x) noexcept;

    // Shape by waveform index: 0..3 for the flanger and phaser, 0..2 for the tremolo; null otherwise.
    static Shape sweepShape (int index) noexcept;
    static Shape tremoloShape (int index) noexcept;

    // Maps an oscillator output in -1..1 onto a sweep position in 0..1.
    static float position (float output) noexcept { return (output + 1.0f) / 2.0f; }

    // Fades a barberpole tap in and out around the point where its ramp wraps.
    static float tapWeight (float position) noexcept;

    // The weighted mix of the two barberpole taps at their positions.
    static float tapMix (float position0, float output0, float position1, float output1) noexcept;
};
} // namespace zu::dsp
