/*
 * Turns overlapping windowed frames of a sample stream into spectra and adds transformed frames
 * back into a continuous output. writeInput and advanceInput feed a ring from which analyse cuts a
 * frame; synthesise adds a frame to a second ring, readOutput divides it by the accumulated window
 * products, and moveOutput retires what was read. The division keeps the level right even where
 * frames are unevenly spaced. configure sizes the storage, setInterval then builds the windows,
 * and reset primes the rings, in that order. Analysis and synthesis share one spectrum store and
 * one time buffer.
 */
#include "dsp/spectral/Stft.h"

#include "dsp/spectral/FloatVector.h"
#include "dsp/spectral/RingRuns.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zu::dsp
{
namespace
{
    // Keeps the divisor in readOutput above zero: a position that no frame has reached yields 0 /
    // 1e-30 = 0 instead of NaN.
    constexpr float windowSumFloor = 1.0e-30f;

    // A positive number as mantissa * rescale^exponent.
    struct ScaledValue
    {
        double mantissa;
        int exponent;
    };

    constexpr double rescale = 1.0e200;

    // I0 by its power series, with the partial sum carried in scaled form: from arguments of about 700
    // on the terms pass the double range, and a plain running sum would turn infinite and never end.
    // The series stops once a term drops below 0.0001 or no longer changes the sum in double precision.
    ScaledValue besselI0 (double y) noexcept
    {
        double sum = 0.0, term = 1.0, threshold = 0.0001;
        int exponent = 0;
        for (double k = 1.0;; k += 1.0)
        {
            sum += term;
            term = term * y * y / (4.0 * k * k);
            // Sum, term and threshold shrink together, so the stopping test below compares values
            // of the same scale before and after.
            if (sum > rescale)
            {
                sum /= rescale;
                term /= rescale;
                threshold /= rescale;
                ++exponent;
            }
            // Written as a negated conjunction so that a NaN, for which both comparisons fail,
            // also ends the loop.
            if (! (term > threshold && term > sum * 1.0e-17))
                return { sum, exponent };
        }
    }

    // a / b for a <= b.
    double ratio (ScaledValue a, ScaledValue b) noexcept
    {
        // Each step of difference in the exponents is one more division by rescale. The loop only
        // ever scales down, which is why a must not exceed b, and it stops early once the result
        // has underflowed to zero.
        double result = a.mantissa / b.mantissa;
        for (int e = a.exponent; e < b.exponent && result > 0.0; ++e)
            result /= rescale;
        return result;
    }

    // Kaiser window whose bandwidth follows the overlap ratio.
    void computeKaiserWindow (std::vector<float>& window, size_t blockSamples, size_t interval)
    {
        // At r = 4, b is 8 / 49 + 4 = 4.163 and beta about 5.74. The lower bound of 2 keeps the
        // root's argument from going negative; at b = 2, reached for r = 1, beta is 0 and the
        // window is flat.
        const double r = (double) blockSamples / (double) interval;
        const double b = std::max (2.0, 8.0 / ((r + 3.0) * (r + 3.0)) + r + 0.25 * std::max (0.0, 3.0 - r));
        const double beta = std::numbers::pi * std::sqrt (b * b / 4.0 - 1.0);
        const auto denominator = besselI0 (beta);
        const double length = (double) blockSamples;
        const double parity = (double) (blockSamples % 2);

        for (size_t i = 0; i < blockSamples; ++i)
        {
            // Maps the block to -1 .. 1 with x = 0 exactly at index blockSamples / 2 for either
            // parity: length 4 gives (4 + 0) / 4 - 1 at i = 2, length 5 gives (4 + 1) / 5 - 1 at i
            // = 2.
            const double x = (2.0 * (double) i + parity) / length - 1.0;
            window[i] = (float) ratio (besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - x * x))), denominator);
        }
    }

    // Scales the window so that the squares of frames one interval apart sum to 1 at every sample.
    void normaliseForInterval (std::vector<float>& window, size_t blockSamples, size_t interval)
    {
        // Samples one interval apart meet at the same output position, so each phase gets its own
        // factor. The second bound matters when the interval exceeds the block: phases beyond the
        // block hold no samples, and their sum of 0 would be divided by.
        for (size_t phase = 0; phase < interval && phase < blockSamples; ++phase)
        {
            double sum = 0.0;
            for (size_t i = phase; i < blockSamples; i += interval)
                sum += (double) window[i] * (double) window[i];

            const double factor = 1.0 / std::sqrt (sum);
            for (size_t i = phase; i < blockSamples; i += interval)
                window[i] = (float) (window[i] * factor);
        }
    }

    // The element-wise loops over whole frames, four lanes at a time: the same products, sums and
    // quotients in the same order as one by one, so the output does not change by a bit.
    // destination[i] = sign * (source[i] * window[i])
    void writeWindowed (float* destination, const float* source, const float* window, size_t count, float sign) noexcept
    {
        simd::forEachOfFour (count, [=] (size_t i, auto lanes)
                             { simd::store (destination + i, simd::splat (sign, lanes) * (simd::load (source + i, lanes) * simd::load (window + i, lanes))); });
    }

    // destination[i] += sign * source[i] * window[i]
    void addWindowed (float* destination, const float* source, const float* window, size_t count, float sign) noexcept
    {
        simd::forEachOfFour (count, [=] (size_t i, auto lanes)
                             {
            const auto product = simd::splat (sign, lanes) * simd::load (source + i, lanes) * simd::load (window + i, lanes);
            simd::store (destination + i, simd::load (destination + i, lanes) + product); });
    }

    void addTo (float* destination, const float* source, size_t count) noexcept
    {
        simd::forEachOfFour (count, [=] (size_t i, auto lanes)
                             { simd::store (destination + i, simd::load (destination + i, lanes) + simd::load (source + i, lanes)); });
    }

    void divide (float* destination, const float* numerators, const float* denominators, size_t count) noexcept
    {
        simd::forEachOfFour (count, [=] (size_t i, auto lanes)
                             { simd::store (destination + i, simd::load (numerators + i, lanes) / simd::load (denominators + i, lanes)); });
    }

    size_t peakIndex (const std::vector<float>& window, size_t blockSamples) noexcept
    {
        // Starts from the middle and moves only to a strictly larger value, so a flat window keeps
        // its centre.
        size_t offset = blockSamples / 2;
        for (size_t i = 0; i < blockSamples; ++i)
            if (window[i] > window[offset])
                offset = i;
        return offset;
    }
} // namespace

// Picks a size of at least blockSamples whose only odd factors are 1, 3 or 5, the ones
// SplitComplexFft handles without its generic pass. quarter is blockSamples / 4 rounded up, and
// the size is 4 * c * m with c a power of two and m at most 8. For 400 samples quarter is 100, c
// is 16 and m comes out as 7, which is raised to 8: 512 points. The final maximum covers a block
// of 0.
size_t Stft::chooseFftSize (size_t blockSamples) noexcept
{
    const size_t quarter = ((blockSamples + 1) / 2 + 1) / 2;
    size_t c = 1;
    while (c < quarter && c < 16)
        c *= 2;
    while (8 * c < quarter)
        c *= 2;
    size_t m = (quarter + c - 1) / c;
    if (m == 7)
        m = 8;
    return 4 * c * std::max<size_t> (m, 1);
}

// Leaves the windows at zero, so setInterval and reset have to follow before frames are processed.
void Stft::configure (size_t analysisChannelCount, size_t synthesisChannelCount, size_t blockLength, size_t extraInputHistory)
{
    analysisChannels = analysisChannelCount;
    synthesisChannels = synthesisChannelCount;
    blockSamples = blockLength;
    fftSize = chooseFftSize (blockSamples);
    bands = fftSize / 2;
    fft.setSize (fftSize);
    // The extra history lets analyse reach back by up to that many samples without meeting
    // overwritten input.
    ringLength = blockSamples + extraInputHistory;

    input.position = 0;
    input.ring.assign (analysisChannels * ringLength, 0.0f);
    output.position = 0;
    output.sums.assign (synthesisChannels * blockSamples, 0.0f);
    output.windowSums.assign (blockSamples, windowSumFloor);
    analysisWindow.assign (blockSamples, 0.0f);
    synthesisWindow.assign (blockSamples, 0.0f);
    windowProduct.assign (blockSamples, 0.0f);
    // One slot per channel serves both directions, so analysing a channel replaces whatever
    // spectrum was waiting there for synthesis.
    spectrum.assign (std::max (analysisChannels, synthesisChannels) * bands, {});
    timeBuffer.assign (fftSize, 0.0f);
}

// Needs the block length from configure and a nonzero interval. The peak is searched for after
// normalising, since the per-phase factors can reshape the window.
void Stft::setInterval (size_t newInterval)
{
    interval = newInterval;
    computeKaiserWindow (synthesisWindow, blockSamples, interval);
    normaliseForInterval (synthesisWindow, blockSamples, interval);
    analysisWindow = synthesisWindow;
    analysisOffset = peakIndex (analysisWindow, blockSamples);
    synthesisOffset = peakIndex (synthesisWindow, blockSamples);

    // Both windows peak at the same index here, so the products line up without a shift.
    const float scale = (float) fftSize;
    // The transform length goes into the products and so into the divisor of readOutput, which
    // spares a separate scaling pass over the samples.
    for (size_t i = 0; i < blockSamples; ++i)
        windowProduct[i] = analysisWindow[i] * synthesisWindow[i] * scale;
}

void Stft::reset (float productWeight) noexcept
{
    // With no extra history this equals ringLength; writeInput, advanceInput and analyse all
    // reduce it modulo the ring.
    input.position = blockSamples;
    output.position = 0;
    std::fill (input.ring.begin(), input.ring.end(), 0.0f);
    std::fill (output.sums.begin(), output.sums.end(), 0.0f);
    std::fill (output.windowSums.begin(), output.windowSums.end(), 0.0f);
    std::fill (spectrum.begin(), spectrum.end(), std::complex<float> {});

    // Primes every position with the window-product sum of an endless run of earlier frames.
    addWindowProduct();
    // Runs backwards so that the entry one interval ahead already holds its full total. With a
    // block of 8 and an interval of 2, index 5 becomes p5 + p7 and then index 3 becomes p3 + p5 +
    // p7.
    for (size_t i = blockSamples - std::min (interval, blockSamples); i-- > 0;)
        output.windowSums[i] += output.windowSums[i + interval];
    for (auto& sum : output.windowSums)
        sum = sum * productWeight + windowSumFloor;

    // Drops the first interval, so each remaining sum lacks just the share of the next frame,
    // which synthesise will add.
    moveOutput (interval);
}

// Writes ahead of the position without moving it; the samples count as past input only after
// advanceInput.
void Stft::writeInput (size_t channel, size_t offset, size_t count, const float* samples) noexcept
{
    float* ring = input.ring.data() + channel * ringLength;
    forEachRingRun ((input.position + offset) % ringLength, count, ringLength, [&] (size_t position, size_t done, size_t run)
                    { std::copy_n (samples + done, run, ring + position); });
}

void Stft::advanceInput (size_t count) noexcept
{
    input.position = (input.position + count) % ringLength;
}

void Stft::analyse (size_t channel, size_t samplesInPast) noexcept
{
    const float* ring = input.ring.data() + channel * ringLength;
    // The frame ends samplesInPast before the position. Adding two ring lengths keeps the unsigned
    // difference from wrapping: ring 10, block 8, position 3 and no delay give 15 % 10 = 5, so the
    // runs are 5 .. 9 and 0 .. 2.
    const size_t start = (input.position + 2 * ringLength - blockSamples - samplesInPast) % ringLength;
    float* time = timeBuffer.data();
    const float* window = analysisWindow.data();

    // The frame in at most two contiguous runs of the ring; the part before the window peak wraps
    // to the end of the buffer with its sign flipped.
    const auto take = [&] (size_t from, size_t to, const float* source)
    {
        // With 512 points, a block of 400 and the peak at 200, frame samples 0 .. 199 go negated
        // to 312 .. 511, and 200 .. 399 go to 0 .. 199.
        if (const size_t end = std::min (to, analysisOffset); from < end)
            writeWindowed (time + fftSize - analysisOffset + from, source, window + from, end - from, -1.0f);
        if (const size_t begin = std::max (from, analysisOffset); begin < to)
            writeWindowed (time + begin - analysisOffset, source + (begin - from), window + begin, to - begin, 1.0f);
    };
    const size_t firstRun = std::min (blockSamples, ringLength - start);
    take (0, firstRun, ring + start);
    take (firstRun, blockSamples, ring);

    // Clears the gap between the two parts, 200 .. 311 in that example, which still holds values
    // from the buffer's previous use.
    std::fill (timeBuffer.begin() + (std::ptrdiff_t) (blockSamples - analysisOffset),
               timeBuffer.begin() + (std::ptrdiff_t) (fftSize - analysisOffset),
               0.0f);

    fft.forward (timeBuffer.data(), getSpectrum (channel));
}

void Stft::synthesise (size_t channel) noexcept
{
    // The window sums are common to all channels, so they grow once per frame. Every frame must
    // therefore synthesise channel 0 exactly once.
    if (channel == 0)
        addWindowProduct();

    fft.inverse (getSpectrum (channel), timeBuffer.data());

    float* sums = output.sums.data() + channel * blockSamples;
    const float* time = timeBuffer.data();
    const float* window = synthesisWindow.data();
    // Frame index i lands at sums[(position + i) % blockSamples]: two contiguous runs.
    const auto add = [&] (size_t from, size_t to, float* destination)
    {
        // Undoes the folding of analyse: the part before the peak is fetched from the end of the
        // buffer and its sign flipped back.
        if (const size_t end = std::min (to, synthesisOffset); from < end)
            addWindowed (destination, time + fftSize + from - synthesisOffset, window + from, end - from, -1.0f);
        if (const size_t begin = std::max (from, synthesisOffset); begin < to)
            addWindowed (destination + (begin - from), time + begin - synthesisOffset, window + begin, to - begin, 1.0f);
    };
    const size_t firstRun = blockSamples - output.position;
    add (0, firstRun, sums + output.position);
    add (firstRun, blockSamples, sums);
}

void Stft::addWindowProduct() noexcept
{
    float* sums = output.windowSums.data();
    const float* product = windowProduct.data();
    const size_t firstRun = blockSamples - output.position;
    addTo (sums + output.position, product, firstRun);
    addTo (sums, product + firstRun, blockSamples - firstRun);
}

// Leaves the sums untouched, so a range can be read again until moveOutput clears it. A sample is
// final only when every frame that overlaps it has been added.
void Stft::readOutput (size_t channel, size_t offset, size_t count, float* out) const noexcept
{
    const float* sums = output.sums.data() + channel * blockSamples;
    forEachRingRun ((output.position + offset) % blockSamples, count, blockSamples, [&] (size_t position, size_t done, size_t run)
                    { divide (out + done, sums + position, output.windowSums.data() + position, run); });
}

// The cleared positions become the far end of the ring for coming frames, so output must be read
// before it is moved past.
void Stft::moveOutput (size_t count) noexcept
{
    forEachRingRun (output.position, count, blockSamples, [this] (size_t position, size_t, size_t run)
                    {
        for (size_t c = 0; c < synthesisChannels; ++c)
            std::fill_n (output.sums.data() + c * blockSamples + position, run, 0.0f);
        std::fill_n (output.windowSums.data() + position, run, windowSumFloor); });
    output.position = (output.position + count) % blockSamples;
}
} // namespace zu::dsp
