#pragma once

#include "dsp/spectral/HalfBinRealFft.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zu::dsp
{
// Analysis and overlap-add resynthesis for the spectral voices: an input history ring, a Kaiser
// window pair normalised for the interval, the half-bin real FFT and an output ring that divides
// its sum by the window products it has received. Frames are rotated so that the window peak sits
// at index 0; the part before the peak wraps to the end with its sign flipped, matching the
// anti-periodic inverse transform.
class Stft
{
public:
    // The live input and output state, swapped as a group with a stashed copy for split computation.
    struct InputState
    {
        uint64_t position = 0;
        std::vector<float> ring;
    };

    struct OutputState
    {
        uint64_t position = 0;
        std::vector<float> sums;
        std::vector<float> windowSums;
    };

    // The transform size for a window length: a power of two times 1, 3 or 5, at least the length.
    static size_t chooseFftSize (size_t blockSamples) noexcept;

    void configure (size_t analysisChannels, size_t synthesisChannels, size_t blockSamples, size_t extraInputHistory);

    // Computes both windows for this hop; allocates nothing.
    void setInterval (size_t interval);

    // Clears the state and primes the window sums with productWeight times their steady-state value.
    void reset (float productWeight) noexcept;

    // Writes count samples at inputPosition + offset; advanceInput then moves inputPosition on.
    void writeInput (size_t channel, size_t offset, size_t count, const float* samples) noexcept;
    void advanceInput (size_t count) noexcept;

    // Analyses the frame that ends samplesInPast samples before inputPosition.
    void analyse (size_t channel, size_t samplesInPast) noexcept;
    void synthesise (size_t channel) noexcept;
    void addWindowProduct() noexcept;

    void readOutput (size_t channel, size_t offset, size_t count, float* out) const noexcept;
    void moveOutput (size_t count) noexcept;

    std::complex<float>* getSpectrum (size_t channel) noexcept { return spectrum.data() + channel * bands; }
    const std::complex<float>* getSpectrum (size_t channel) const noexcept { return spectrum.data() + channel * bands; }

    InputState& getInputState() noexcept { return input; }
    OutputState& getOutputState() noexcept { return output; }

    size_t getBlockSamples() const noexcept { return blockSamples; }
    size_t getFftSize() const noexcept { return fftSize; }
    size_t getBands() const noexcept { return bands; }
    size_t getInterval() const noexcept { return interval; }
    size_t getRingLength() const noexcept { return ringLength; }
    size_t getAnalysisOffset() const noexcept { return analysisOffset; }
    size_t getSynthesisOffset() const noexcept { return synthesisOffset; }
    const std::vector<float>& getAnalysisWindow() const noexcept { return analysisWindow; }
    const std::vector<float>& getSynthesisWindow() const noexcept { return synthesisWindow; }

private:
    HalfBinRealFft fft;
    InputState input;
    OutputState output;
    size_t analysisChannels = 0, synthesisChannels = 0;
    size_t ringLength = 0, blockSamples = 0, fftSize = 0, bands = 0, interval = 0;
    std::vector<float> analysisWindow, synthesisWindow, windowProduct;
    size_t analysisOffset = 0, synthesisOffset = 0;
    std::vector<std::complex<float>> spectrum;
    std::vector<float> timeBuffer;
};
} // namespace zu::dsp
