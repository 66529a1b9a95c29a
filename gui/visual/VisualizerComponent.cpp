/*
 * Shows two channels of audio side by side as a waveform, a spectrum or a scrolling spectrogram.
 * pushSamples copies a batch into shared input buffers, raises a flag and wakes a background
 * thread, whose renderPendingBatch draws a waveform frame or computes smoothed spectra and then
 * asks the message thread to repaint. Three mutexes divide the shared state: inputMutex covers the
 * waiting batch, fftMutex the transform with its window and magnitudes, and renderMutex the
 * finished results that paint reads. Where renderMutex and fftMutex are held together, renderMutex
 * is taken first. Mouse gestures change the mode and ranges through atomics that the worker reads
 * on its next batch.
 */
#include "gui/visual/VisualizerComponent.h"

#include "dsp/WorkerStep.h"
#include "gui/widgets/EmbeddedResources.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zu::gui
{
namespace
{
    // Frequency axes run from 20 Hz to 20 kHz, which is three decades, so logRange comes to 3. The
    // spectrum columns, the spectrogram rows and the grid lines share these two constants, which
    // keeps a grid line on the frequency it names.
    const float logLow = std::log10 (20.0f);
    const float logRange = std::log10 (20000.0f) - std::log10 (20.0f);
    constexpr int gridFrequencies[] = { 100, 500, 1000, 5000, 10000 };
    // Indexed directly by the display mode, and schemeNames by the colour scheme, so the order of
    // the strings has to follow the values of those settings.
    const char* const modeNames[] = { "waveform", "spectrum", "spectrogram" };
    const char* const schemeNames[] = { "heat", "gray", "channel" };

    const char* const helpText = "Left-click: pause/resume display\n"
                                 "Right-click: cycle modes (waveform/spectrum/spectrogram)\n"
                                 "Drag horizontal: buffer size (waveform) or FFT size (spectrum/spectrogram)\n"
                                 "Drag vertical: dB ceiling (spectrum/spectrogram)\n"
                                 "Shift+drag horizontal: history length (spectrogram)\n"
                                 "Shift+drag vertical: dB floor (spectrum/spectrogram)\n"
                                 "Shift+right-click: cycle color scheme (spectrogram)\n"
                                 "Ctrl+right-click: toggle log/linear frequency (spectrogram)";

    // Maps 20 Hz to 0 and 20 kHz to 1. For 1000 Hz it gives (3 - 1.301) / 3, about 0.566, so that
    // line sits a little past the middle of the axis.
    float logPosition (float frequency) { return (std::log10 (frequency) - logLow) / logRange; }

    juce::String svgResource (const char* name)
    {
        const auto resource = getEmbeddedResource (name);
        return juce::String::fromUTF8 (resource.data, (int) resource.size);
    }

    // Bins are looked up by frequency: clamp as a double first, since a huge position does not fit an int.
    int binIndex (double position, int half) { return static_cast<int> (juce::jlimit (0.0, (double) (half - 1), std::trunc (position))); }

    // The theme's text colour where it stands out from the pane's backdrop (the spectrogram's is
    // black under every theme), otherwise whichever of black and white does.
    juce::Colour visualizerLabelColour (juce::Colour text, juce::Colour backdrop)
    {
        return std::abs (text.getPerceivedBrightness() - backdrop.getPerceivedBrightness()) >= 0.4f ? text : backdrop.contrasting (1.0f);
    }

    juce::Colour rgb (float r, float g, float b) { return juce::Colour::fromFloatRGBA (r, g, b, 1.0f); }
} // namespace

// Polls for batches and turns each rendered one into a repaint request. It holds a plain reference
// to its owner for rendering, which is valid because the owner's destructor joins the thread, and
// a weak one for messages that can still be queued after the owner has gone.
class VisualizerComponent::BackgroundRenderThread : public juce::Thread
{
public:
    BackgroundRenderThread (VisualizerComponent& o, juce::WeakReference<VisualizerComponent> weak)
        : juce::Thread ("VisualizerRenderThread"), owner (o), target (std::move (weak)) {}

    void run() override
    {
        struct alignas (32) Block
        {
            float samples[maxSamples];
        };
        // The thread's private copies of both channels live on the heap because two blocks of
        // maxSamples floats are a heavy load for a thread stack. They are allocated once and
        // reused for every batch.
        auto local = std::make_unique<Block[]> (2);

        while (! threadShouldExit())
        {
            // Repainting is only permitted on the message thread, so the request is posted there.
            // The weak reference is tested when the message runs, not when it is posted, because
            // the component may be destroyed in between.
            if (owner.renderPendingBatch (local[0].samples, local[1].samples, this))
                juce::MessageManager::callAsync ([weak = target]
                                                 {
                    if (auto* visualizer = weak.get())
                        visualizer->repaint(); });
            // pushSamples ends this wait early through notify. The 5 ms timeout bounds the delay
            // if no notification comes.
            wait (5);
        }
    }

private:
    VisualizerComponent& owner;
    const juce::WeakReference<VisualizerComponent> target; // made on the message thread, only copied here
};

VisualizerComponent::VisualizerComponent (zuCustomLookAndFeel& lf)
    : lookAndFeel (lf)
{
    // Not buffered to an image: the panes change at every editor tick, so a cache would only add
    // a second copy of every frame.
    displayLeft.assign (maxSamples, 0.0f);
    displayRight.assign (maxSamples, 0.0f);
    inputLeft.assign (maxSamples, 0.0f);
    inputRight.assign (maxSamples, 0.0f);
    // The frequency-only transform works in place and needs room for twice its number of points,
    // so the work buffers are double length while the others hold one value per bin. Sizing them
    // for the largest transform here means that changing the FFT order later does not reallocate
    // them under the worker.
    for (auto* set : { &workBuffers, &magnitudes, &displaySpectra, &paintSpectra })
    {
        const auto size = set == &workBuffers ? 2 * maxSamples : maxBins;
        for (auto& buffer : *set)
            buffer.assign ((size_t) size, 0.0f);
    }
    {
        const std::lock_guard<std::mutex> lock (fftMutex);
        // Order 14 means 2^14 = 16384 points. The window table has to be as long as the transform
        // it feeds, so the two are replaced together in setFftOrder as well.
        fft = std::make_unique<juce::dsp::FFT> (14);
        window = std::make_unique<juce::dsp::WindowingFunction<float>> ((size_t) maxSamples, juce::dsp::WindowingFunction<float>::hann, true);
    }

    maximizeButton.setSvg (svgResource ("maximise.svg"));
    maximizeButton.rotateWhenOn = true;
    maximizeButton.setTooltip ("Maximize visualizer");
    maximizeButton.onClick = [this]
    {
        maximized = ! maximized;
        // Sending a notification here would run onClick again from inside itself and flip
        // maximized back.
        maximizeButton.setToggleState (maximized, juce::dontSendNotification);
        if (onMaximizeToggled)
            onMaximizeToggled();
    };
    syncButton.setSvg (svgResource ("sync.svg"));
    syncButton.setClickingTogglesState (true);
    syncButton.setTooltip ("Waveform sync - stabilizes display for periodic signals");
    syncButton.onClick = [this]
    {
        // Sync also triples the sample count that getRequestedSampleCount asks for, which gives
        // findSyncOffset room to search.
        waveformSync = syncButton.getToggleState();
        repaint();
    };
    addAndMakeVisible (maximizeButton);
    addAndMakeVisible (syncButton);
    setLookAndFeel (&lookAndFeel); // after the buttons are children, so they take its icon colours
    setTooltip (helpText);

    // Started last, because the thread uses the buffers, the transform and the window as soon as
    // it runs.
    renderThread = std::make_unique<BackgroundRenderThread> (*this, juce::WeakReference<VisualizerComponent> (this));
    renderThread->startThread();
}

VisualizerComponent::~VisualizerComponent()
{
    // The thread reads this component's buffers and images: it is waited for, however long its
    // current step takes, before any of them goes. A thread cancelled there would die holding
    // one of its mutexes.
    renderThread->signalThreadShouldExit();
    renderThread->notify();
    renderThread->stopThread (-1);
    renderThread.reset();
    maximizeButton.setLookAndFeel (nullptr);
    syncButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// Hands one batch to the worker and keeps a second copy for the message thread, which paint draws
// from when no matching frame is ready. Counts outside 0 to maxSamples are clamped, so an
// oversized batch keeps its first maxSamples samples.
void VisualizerComponent::pushSamples (const float* left, const float* right, int count)
{
    const auto n = juce::jlimit (0, maxSamples, count);
    // The look is built with the scale of the last paint, so the worker's frame fits the screen
    // pixel for pixel. If the next paint has another scale, the looks differ and paint draws
    // directly instead.
    const auto look = currentWaveformLook (paintScale.load());
    if (repeatsShownWaveform (left, right, n, look))
        return;
    std::copy (left, left + n, displayLeft.begin());
    std::copy (right, right + n, displayRight.begin());
    displayedSampleCount = n;
    {
        const std::lock_guard<std::mutex> lock (inputMutex);
        std::copy (left, left + n, inputLeft.begin());
        std::copy (right, right + n, inputRight.begin());
        pendingSampleCount.store (n);
    }
    // Numbers the batches from 1 and leaves 0 to mean that nothing has been pushed or rendered
    // yet. A frame carries the number of its batch, which is how showWaveformFrame recognises one
    // that is out of date.
    ++pushCount;
    {
        const std::lock_guard<std::mutex> lock (inputMutex);
        pushedLook = look;
        pushedBatch = pushCount;
    }
    // The spectrogram path takes the size and colours from these atomics, so the worker does not
    // have to query the component or the look-and-feel while the message thread may be changing
    // them.
    pushedWidth.store (getWidth());
    pushedHeight.store (getHeight());
    leftColourArgb.store (lookAndFeel.visualizerLeftColour.getARGB());
    rightColourArgb.store (lookAndFeel.visualizerRightColour.getARGB());
    // Raised only after the samples, look and batch number are stored, so a worker that sees the
    // flag finds the whole batch in place.
    newDataAvailable.store (true);
    renderThread->notify();
}

bool VisualizerComponent::repeatsShownWaveform (const float* left, const float* right, int count, const WaveformLook& look)
{
    // A waveform frame follows from its samples and its look alone, so the same batch again (an
    // idle input, a stopped device) would draw the frame already shown. The spectra still move
    // towards a repeated batch through their smoothing, so those modes take every batch.
    if (displayMode.load() != waveform || pushCount == 0 || count != displayedSampleCount)
        return false;
    {
        const std::lock_guard<std::mutex> lock (inputMutex);
        if (! (pushedLook == look))
            return false;
    }
    return std::equal (left, left + count, displayLeft.begin()) && std::equal (right, right + count, displayRight.begin());
}

// A zero, negative or non-finite rate is ignored and the previous one stays in force. The bin
// width is derived from this value and used as a divisor, so such a rate would spoil every
// frequency lookup.
void VisualizerComponent::setSampleRate (double rate)
{
    if (rate > 0.0 && std::isfinite (rate))
        sampleRate.store (static_cast<float> (rate));
}

// With sync on, three buffers are requested so that a trigger can be found and a full buffer still
// follows it: 2048 samples become 6144. The cap at maxSamples can shrink or remove that search
// room for large buffers.
int VisualizerComponent::getRequestedSampleCount() const noexcept
{
    const auto wanted = displayMode.load() == waveform ? waveformBufferSize * (waveformSync ? 3 : 1) : fftSize.load();
    return std::min (wanted, maxSamples);
}

// Swaps size, transform and window under fftMutex, so computeSpectrum cannot pair a new size with
// an old table. The smoothed magnitudes are cleared because a bin index stands for another
// frequency at another size: at 48 kHz, bin 100 is about 293 Hz with 16384 points but 586 Hz with
// 8192.
void VisualizerComponent::setFftOrder (int order)
{
    const std::lock_guard<std::mutex> lock (fftMutex);
    fftOrder.store (order);
    fftSize.store (1 << order);
    for (auto& m : magnitudes)
        std::fill (m.begin(), m.end(), 0.0f);
    fft = std::make_unique<juce::dsp::FFT> (order);
    window = std::make_unique<juce::dsp::WindowingFunction<float>> ((size_t) (1 << order), juce::dsp::WindowingFunction<float>::hann, true);
}

// Restores the ranges, sizes and colour scheme but leaves the display mode and the paused state as
// they are.
void VisualizerComponent::resetParametersToDefaults()
{
    waveformBufferSize = 2048;
    // Skipped when the order is already right, since setFftOrder would rebuild the transform and
    // wipe the smoothed spectra for nothing.
    if (fftOrder.load() != 14)
        setFftOrder (14);
    dbFloor.store (-40.0f);
    dbCeiling.store (48.0f);
    colourScheme.store (channel);
    logFrequency.store (true);
    historyLength.store (96);
    waveformSync = false;
    syncButton.setToggleState (false, juce::dontSendNotification);
    const std::lock_guard<std::mutex> lock (renderMutex);
    // With the images dropped and the stored size zeroed, ensureImages sees a mismatch at the next
    // spectrogram batch and starts again with black images.
    spectrogramImages = {};
    imageWidth.store (0);
    imageHeight = 0;
}

// Windows and transforms one channel, scales each bin to the range between the dB floor and
// ceiling, and blends it into that channel's running magnitudes. The whole pass holds fftMutex, so
// setFftOrder waits for it to finish.
void VisualizerComponent::computeSpectrum (int channelIndex, const float* input, int count)
{
    const std::lock_guard<std::mutex> lock (fftMutex);
    if (fft == nullptr || window == nullptr)
        return;
    const auto size = fftSize.load();
    auto& work = workBuffers[(size_t) channelIndex];
    // Zeroing first means that a batch shorter than the transform is padded with silence instead
    // of leftovers from the previous pass. A longer batch is cut to the transform size.
    std::fill (work.begin(), work.begin() + 2 * size, 0.0f);
    std::copy (input, input + std::min (size, std::max (0, count)), work.begin());
    window->multiplyWithWindowingTable (work.data(), (size_t) size);
    fft->performFrequencyOnlyForwardTransform (work.data());

    const auto floor = dbFloor.load(), ceiling = dbCeiling.load();
    constexpr float keep = 0.8f, take = 1.0f - keep;
    auto& mags = magnitudes[(size_t) channelIndex];
    for (int j = 0; j < size / 2; ++j)
    {
        const auto m = work[(size_t) j];
        // The test m > 0 keeps zero away from the logarithm and also turns NaN into -100 dB. A NaN
        // let through would stay in the running average for good, as each new value is built from
        // the old one.
        const auto db = m > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (m)) : -100.0f;
        // With the default range of -40 to +48 dB, a magnitude of 1 is 0 dB and becomes 40 / 88,
        // about 0.45. The limits in mouseDrag keep the floor at or below -20 and the ceiling at or
        // above -6, so the divisor is at least 14.
        const auto normalised = (juce::jlimit (floor, ceiling, db) - floor) / (ceiling - floor);
        // Each batch moves the value a fifth of the way to its target. Starting from 0, a steady
        // target of 0.45 reads 0.09 after one batch and 0.162 after two, so repeated input still
        // changes the picture.
        mags[(size_t) j] = take * normalised + keep * mags[(size_t) j];
    }
}

// Between its steps a pass gives up once its thread is asked to stop; what it leaves half done is
// never shown, since only a component going away stops the thread.
bool VisualizerComponent::stopRequested (const juce::Thread* worker)
{
    dsp::WorkerStep::reached ("VisualizerRenderThread");
    // A null worker means that the caller runs the pass without a thread, and then it goes through
    // to the end.
    return worker != nullptr && worker->threadShouldExit();
}

// Takes the waiting batch, if there is one, and renders it for the current mode. It returns true
// only when there is a new result to repaint. Both local buffers must hold maxSamples floats.
bool VisualizerComponent::renderPendingBatch (float* localLeft, float* localRight, const juce::Thread* worker)
{
    // The flag is cleared before the copy, not after it. A push that lands during the copy raises
    // it again and is picked up on the next round, where clearing it afterwards would lose that
    // batch.
    if (! newDataAvailable.exchange (false))
        return false;

    int count = 0;
    WaveformLook look;
    juce::uint32 batch = 0;
    {
        const std::lock_guard<std::mutex> lock (inputMutex);
        count = pendingSampleCount.load();
        std::copy (inputLeft.begin(), inputLeft.begin() + count, localLeft);
        std::copy (inputRight.begin(), inputRight.begin() + count, localRight);
        look = pushedLook;
        batch = pushedBatch;
    }

    if (stopRequested (worker))
        return false;
    // The mode is read once, so a click that changes it during the pass cannot mix the two
    // branches. The new mode takes effect with the next batch.
    const auto mode = displayMode.load();
    if (mode == waveform)
    {
        if (! renderWaveformFrame (look, batch, localLeft, localRight, count, worker))
            return false;
    }
    else
    {
        computeSpectrum (0, localLeft, count);
        if (stopRequested (worker))
            return false;
        computeSpectrum (1, localRight, count);
        if (stopRequested (worker))
            return false;

        // Holding renderMutex across the copy and the new columns stops paint from seeing one
        // channel updated and the other not. The transforms above run without it, so paint does
        // not wait for them.
        const std::lock_guard<std::mutex> lock (renderMutex);
        {
            const std::lock_guard<std::mutex> fftLock (fftMutex);
            const auto half = fftSize.load() / 2;
            for (size_t c = 0; c < 2; ++c)
                std::copy (magnitudes[c].begin(), magnitudes[c].begin() + half, displaySpectra[c].begin());
        }
        const auto width = pushedWidth.load(), height = pushedHeight.load();
        if (mode == spectrogram && width > 0 && height > 0)
        {
            ensureImages (historyLength.load(), height);
            addSpectrogramColumn (spectrogramImages[0], 0, juce::Colour (leftColourArgb.load()));
            addSpectrogramColumn (spectrogramImages[1], 1, juce::Colour (rightColourArgb.load()));
        }
    }
    renderedBatches.fetch_add (1);
    return true;
}

// Each field that influences the drawing has to be compared here. One left out would let
// repeatsShownWaveform drop a batch, or showWaveformFrame reuse a frame, although the picture
// should have changed.
bool VisualizerComponent::WaveformLook::operator== (const WaveformLook& o) const
{
    return panes == o.panes && channels == o.channels && background == o.background && grid == o.grid
           && gridAlpha == o.gridAlpha && scale == o.scale && outline == o.outline && sync == o.sync && bufferSize == o.bufferSize;
}

// Gathers what a waveform drawing depends on into one value that can cross to the worker. It lays
// out the panes first, so their rectangles match the current component size even if no paint has
// happened since a resize.
VisualizerComponent::WaveformLook VisualizerComponent::currentWaveformLook (float scale)
{
    layoutPanes();
    WaveformLook look;
    look.panes = { leftPane, rightPane };
    look.channels = { lookAndFeel.visualizerLeftColour, lookAndFeel.visualizerRightColour };
    look.background = lookAndFeel.visualizerBackgroundColour;
    look.grid = lookAndFeel.graphGridColour;
    look.gridAlpha = lookAndFeel.graphGridAlpha;
    look.outline = lookAndFeel.visualizerOutline;
    look.sync = waveformSync;
    look.bufferSize = waveformBufferSize;
    look.scale = scale;
    return look;
}

// Takes its colours, sizes and samples from the arguments alone, so the worker and the direct path
// in paint can both use it and produce the same drawing.
void VisualizerComponent::drawWaveformPane (juce::Graphics& g, const WaveformLook& look, int channel, const float* samples, int count)
{
    const auto pane = look.panes[(size_t) channel];
    g.setColour (look.background);
    g.fillRect (pane);
    if (look.outline)
    {
        g.setColour (look.grid.withAlpha (look.gridAlpha));
        g.drawRect (pane, 1);
    }
    drawWaveformGrid (g, pane, look.grid, look.gridAlpha);
    paintWaveform (g, pane, samples, count, look.bufferSize, look.sync, look.channels[(size_t) channel]);
}

bool VisualizerComponent::renderWaveformFrame (const WaveformLook& look, juce::uint32 batch, const float* left, const float* right, int count, const juce::Thread* worker)
{
    // Drawn here, off the message thread, at the pixel scale of the last paint, so that paint only
    // copies it. Over an opaque background on whole pixels the frame is RGB: a copy, not a blend.
    auto& frame = waveformFrames[(size_t) (1 - shownWaveformFrame)];
    const float* samples[] = { left, right };
    for (int c = 0; c < 2; ++c)
    {
        if (c > 0 && stopRequested (worker))
            return false;
        // For a pane at x = 105 and scale 1.5, the exact left edge is 157.5 and the enclosing
        // pixel rectangle starts at 157. That half pixel is only partly covered, so such a pane
        // needs an image with alpha.
        const auto exact = look.panes[(size_t) c].toFloat() * look.scale;
        const auto device = exact.getSmallestIntegerContainer();
        auto& image = frame.panes[(size_t) c];
        if (device.isEmpty())
        {
            image = {};
            continue;
        }
        const auto format = look.background.isOpaque() && device.toFloat() == exact ? juce::Image::RGB : juce::Image::ARGB;
        if (! image.isValid() || image.getWidth() != device.getWidth() || image.getHeight() != device.getHeight() || image.getFormat() != format)
            image = juce::Image (format, device.getWidth(), device.getHeight(), false, juce::SoftwareImageType());
        // The image may be reused from an earlier frame or be freshly allocated without clearing,
        // so old pixels have to go before anything translucent is drawn.
        image.clear (image.getBounds());
        juce::Graphics g (image);
        // Scales to device pixels and then shifts by the whole-pixel origin. The fractional part,
        // 0.5 in the example above, stays in the drawing, which keeps it aligned with the pane on
        // screen.
        g.addTransform (juce::AffineTransform::scale (look.scale).translated ((float) -device.getX(), (float) -device.getY()));
        drawWaveformPane (g, look, c, samples[c], count);
    }
    frame.look = look;
    frame.batch = batch;
    const std::lock_guard<std::mutex> lock (renderMutex);
    shownWaveformFrame = 1 - shownWaveformFrame;
    return true;
}

// Copies the finished frame to the screen and reports whether it could. It refuses when the slot
// is still empty, when a newer batch has been pushed, or when colours, size, scale or settings
// have changed since the frame was requested.
bool VisualizerComponent::showWaveformFrame (juce::Graphics& g, const WaveformLook& look)
{
    const std::lock_guard<std::mutex> lock (renderMutex);
    const auto& frame = waveformFrames[(size_t) shownWaveformFrame];
    if (frame.batch == 0 || frame.batch != pushCount || ! (frame.look == look))
        return false;
    for (int c = 0; c < 2; ++c)
        if (const auto& image = frame.panes[(size_t) c]; image.isValid())
        {
            const auto device = (look.panes[(size_t) c].toFloat() * look.scale).getSmallestIntegerContainer();
            // The image is placed at its device-pixel origin and then scaled down by the paint
            // scale. The context scales it up again by the same factor, so image pixels land on
            // screen pixels without resampling.
            g.drawImageTransformed (image, juce::AffineTransform::translation ((float) device.getX(), (float) device.getY()).scaled (1.0f / look.scale));
        }
    ++shownFrames;
    return true;
}

// Makes the images one pixel wide per history step and as high as the pane. Any change of either
// size discards the recorded history. The caller must hold renderMutex, since paint draws from
// these images.
void VisualizerComponent::ensureImages (int width, int height)
{
    if (imageWidth.load() == width && imageHeight == height)
        return;
    for (auto& image : spectrogramImages)
    {
        image = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        image.clear (image.getBounds(), juce::Colours::black);
    }
    imageWidth.store (width);
    imageHeight = height;
}

// Scrolls the image left by one pixel and writes the latest spectrum into the freed right-hand
// column. An image of width 1 or less has nothing to scroll and is left alone.
void VisualizerComponent::addSpectrogramColumn (juce::Image& image, int channelIndex, juce::Colour channelColour)
{
    if (! image.isValid() || image.getWidth() <= 1)
        return;
    const auto w = image.getWidth(), h = image.getHeight();
    const auto half = fftSize.load() / 2;
    const auto binWidth = (double) sampleRate.load() / (double) fftSize.load();
    const auto scheme = colourScheme.load();
    const auto logAxis = logFrequency.load();
    const auto& values = displaySpectra[(size_t) channelIndex];

    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < h; ++y)
    {
        auto* line = bitmap.getLinePointer (y);
        // Source and destination overlap by all but one pixel, which memmove allows and memcpy
        // does not.
        std::memmove (line, line + bitmap.pixelStride, (size_t) ((w - 1) * bitmap.pixelStride));
    }
    for (int r = 0; r < h; ++r)
    {
        const auto fraction = (double) r / (double) h;
        // Halfway up a logarithmic axis is 10^(1.5 + 1.301), about 632 Hz. At 48 kHz with 16384
        // points a bin is 2.93 Hz wide, so that row reads bin 215. On the linear axis the same row
        // reads the middle bin.
        const auto position = logAxis ? std::pow (10.0, fraction * logRange + logLow) / binWidth : fraction * half;
        // Image rows count downwards, so the row is mirrored to put low frequencies at the bottom.
        bitmap.setPixelColour (w - 1, h - 1 - r, spectrogramColour (values[(size_t) binIndex (position, half)], scheme, channelColour));
    }
}

// The heat scale climbs from black through dark blue, blue, cyan, green, yellow and red to white.
// Each segment starts with the colour in which the one before ends, so the scale has no visible
// steps.
juce::Colour VisualizerComponent::spectrogramColour (float value, int scheme, juce::Colour channelColour)
{
    const auto v = juce::jlimit (0.0f, 1.0f, value);
    if (scheme == channel)
        return juce::Colours::black.interpolatedWith (channelColour, v);
    if (scheme != heat)
        return juce::Colours::black.interpolatedWith (juce::Colours::white, v);

    const auto darkBlue = juce::Colour (0, 0, 139);
    if (v < 0.15f)
        return juce::Colours::black.interpolatedWith (darkBlue, v / 0.15f);
    if (v >= 0.9f)
    {
        const auto t = (v - 0.9f) / 0.1f;
        return rgb (1.0f, t, t);
    }
    // The range from 0.15 to 0.9 holds five bands of 0.15. A value of 0.5 gives 2.33, so band 2
    // with t = 0.33, a green with some blue left. The cap at 4 catches values just under 0.9 that
    // rounding could push to band 5.
    const auto band = std::min (4, static_cast<int> ((v - 0.15f) / 0.15f));
    const auto t = (v - (0.15f + 0.15f * (float) band)) / 0.15f;
    switch (band)
    {
        case 0:
            return darkBlue.interpolatedWith (rgb (0.0f, 0.0f, 1.0f), t);
        case 1:
            return rgb (0.0f, t, 1.0f);
        case 2:
            return rgb (0.0f, 1.0f, 1.0f - t);
        case 3:
            return rgb (t, 1.0f, 0.0f);
        default:
            return rgb (1.0f, 1.0f - t, 0.0f);
    }
}

// Finds the first rising crossing of syncLevel, so that a periodic signal is drawn from the same
// phase each time. It returns 0, the start of the batch, when there is too little spare data or no
// crossing.
int VisualizerComponent::findSyncOffset (const float* samples, int count, int bufferSize)
{
    if (count < bufferSize + 100 || count - bufferSize <= 1)
        return 0;
    bool armed = false;
    // The search stops early enough for a full buffer to follow whatever offset is returned.
    for (int i = 1; i < count - bufferSize; ++i)
    {
        // A crossing counts only after the signal has dipped below the level by the hysteresis.
        // Without that, noise hovering around the level would trigger at random points and the
        // trace would jump.
        if (samples[i] < syncLevel - syncHysteresis)
            armed = true;
        if (armed && samples[i - 1] < syncLevel && syncLevel <= samples[i])
            return i;
    }
    return 0;
}

juce::String VisualizerComponent::getRenderThreadName() const { return renderThread->getThreadName(); }

// Returns the smoothed value on the floor-to-ceiling scale, not decibels. The indices are not
// checked.
float VisualizerComponent::getMagnitude (int channelIndex, int bin) const
{
    const std::lock_guard<std::mutex> lock (fftMutex);
    return magnitudes[(size_t) channelIndex][(size_t) bin];
}

juce::Image VisualizerComponent::copySpectrogramImage (int channelIndex) const
{
    const std::lock_guard<std::mutex> lock (renderMutex);
    // A juce::Image is a shared handle to its pixels, so returning it directly would expose memory
    // that the worker goes on scrolling. The deep copy is made while the lock is held.
    return spectrogramImages[(size_t) channelIndex].createCopy();
}

// With the default settings the spectrum label reads "16384 FFT  -40/+48dB". The plus sign is
// added by hand because a number converted to text only carries a minus.
juce::String VisualizerComponent::getBottomLabel() const
{
    const auto mode = displayMode.load();
    if (mode == waveform)
        return juce::String (waveformBufferSize) + " samples";
    const auto head = juce::String (fftSize.load()) + " FFT  ";
    if (mode == spectrum)
    {
        const auto ceiling = juce::roundToInt (dbCeiling.load());
        return head + juce::String (juce::roundToInt (dbFloor.load())) + "/" + (ceiling >= 0 ? "+" : "") + juce::String (ceiling) + "dB";
    }
    return head + juce::String (historyLength.load()) + "h  " + schemeNames[juce::jlimit (0, 2, colourScheme.load())] + "  " + (logFrequency.load() ? "log" : "lin");
}

juce::Font VisualizerComponent::font (float height) const { return lookAndFeel.getScaledFont (height * lookAndFeel.uiScale); }

// Splits the width into two panes with a 10-pixel gap: 310 gives 150, 10 and 150, and an odd pixel
// goes to the right pane. In a very narrow component the gap shrinks first, so a width of 8 gives
// 0, 8 and 0 and no rectangle turns negative.
void VisualizerComponent::layoutPanes()
{
    const auto bounds = getLocalBounds();
    const auto w = bounds.getWidth();
    const auto left = std::max (0, std::min (w, (w - 10) / 2));
    const auto gap = std::min (w - left, 10);
    leftPane = { bounds.getX(), bounds.getY(), left, bounds.getHeight() };
    rightPane = { bounds.getX() + left + gap, bounds.getY(), w - left - gap, bounds.getHeight() };
}

void VisualizerComponent::resized()
{
    const auto s = lookAndFeel.uiScale;
    const auto b = static_cast<int> (12.0f * s);
    const auto w = getWidth(), h = getHeight();
    maximizeButton.setBounds ((w - 10) / 2 - b / 2 + 5, static_cast<int> (2.0f * s), b, b);
    syncButton.setBounds (w / 2 - b / 2, h - static_cast<int> (6.0f * s) - b, b, b);
    syncButton.setVisible (displayMode.load() == waveform);
}

// Draws the layers from back to front: pane backgrounds, data, grid, then labels. The spectrum is
// the exception and goes over its grid. Waveform panes bring their own background and grid, either
// in the worker's frame or through drawWaveformPane.
void VisualizerComponent::paint (juce::Graphics& g)
{
    layoutPanes();
    const auto mode = displayMode.load();
    const juce::Rectangle<int> panes[] = { leftPane, rightPane };
    const juce::Colour colours[] = { lookAndFeel.visualizerLeftColour, lookAndFeel.visualizerRightColour };

    if (mode == waveform)
    {
        // The lower bound keeps the scale away from zero, because showWaveformFrame divides by it.
        const auto scale = std::max (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
        paintScale.store (scale);
        const auto look = currentWaveformLook (scale);
        // The direct path covers the moments when the worker's frame does not match, for example
        // just after a resize or a change of buffer size. It draws from the message thread's own
        // samples, so it needs no lock.
        if (! (showsRenderedFrames() && showWaveformFrame (g, look)))
        {
            drawWaveformPane (g, look, 0, displayLeft.data(), displayedSampleCount);
            drawWaveformPane (g, look, 1, displayRight.data(), displayedSampleCount);
        }
    }
    else
    {
        for (const auto& pane : panes)
        {
            g.setColour (mode == spectrogram ? juce::Colours::black : lookAndFeel.visualizerBackgroundColour);
            g.fillRect (pane);
            if (lookAndFeel.visualizerOutline)
            {
                g.setColour (lookAndFeel.graphGridColour.withAlpha (lookAndFeel.graphGridAlpha));
                g.drawRect (pane, 1);
            }
        }
    }

    if (mode == spectrum)
    {
        {
            // The spectra are copied under the lock and drawn after it is released, so the worker
            // is not held up while the paths are built and filled.
            const std::lock_guard<std::mutex> lock (renderMutex);
            paintSpectra = displaySpectra;
        }
        for (size_t c = 0; c < 2; ++c)
        {
            paintGrid (g, panes[c]);
            paintSpectrum (g, panes[c], paintSpectra[c].data(), colours[c]);
        }
    }
    else if (mode == spectrogram)
    {
        {
            // The worker scrolls these images in place, so the lock has to last for the whole
            // draw, or half-shifted rows could appear.
            const std::lock_guard<std::mutex> lock (renderMutex);
            for (size_t c = 0; c < 2; ++c)
                if (spectrogramImages[c].isValid())
                {
                    // Images are drawn with the context's current opacity, which the translucent
                    // outline colour may have lowered.
                    g.setOpacity (1.0f);
                    g.drawImage (spectrogramImages[c], panes[c].toFloat(), juce::RectanglePlacement::stretchToFit);
                }
        }
        for (const auto& pane : panes)
            paintGrid (g, pane);
    }

    const auto label = getBottomLabel();
    const auto labelColour = visualizerLabelColour (lookAndFeel.textColour, mode == spectrogram ? juce::Colours::black : lookAndFeel.visualizerBackgroundColour);
    g.setFont (font (11.0f));
    g.setColour (labelColour.withMultipliedAlpha (0.75f));
    for (const auto& pane : panes)
        g.drawFittedText (label, pane.getX(), pane.getBottom() - 16, pane.getWidth(), 16, juce::Justification::centred, 1);

    paintPaneTexts (g, panes[0], "L", colours[0], labelColour);
    paintPaneTexts (g, panes[1], "R", colours[1], labelColour);
}

void VisualizerComponent::paintPaneTexts (juce::Graphics& g, juce::Rectangle<int> pane, const juce::String& letter, juce::Colour letterColour, juce::Colour labelColour)
{
    const auto area = pane.withTrimmedLeft (5).withWidth (pane.getWidth());
    g.setFont (font (14.0f));
    g.setColour (letterColour.withAlpha (0.85f));
    g.drawText (letter, area, juce::Justification::topLeft, false);
    // The right-aligned texts keep the same 5-pixel margin on their own side: the shifted rectangle
    // would push them past the pane, under the centre buttons and the component's edge.
    const auto rightArea = pane.reduced (5, 0);
    g.setFont (font (12.0f));
    g.setColour (labelColour.withMultipliedAlpha (0.7f));
    g.drawText (modeNames[juce::jlimit (0, 2, displayMode.load())], rightArea, juce::Justification::topRight, false);
    if (paused)
    {
        g.setFont (font (11.0f));
        g.setColour (labelColour.withMultipliedAlpha (0.85f));
        g.drawText ("||", rightArea, juce::Justification::bottomRight, false);
    }
}

// Draws the reference lines for the current mode. Spectrum frequencies run from left to right and
// spectrogram frequencies from bottom to top, so the same frequency list becomes vertical lines in
// one and horizontal lines in the other.
void VisualizerComponent::paintGrid (juce::Graphics& g, juce::Rectangle<int> pane)
{
    const auto px = pane.getX(), py = pane.getY(), pw = pane.getWidth(), ph = pane.getHeight();
    const auto grid = lookAndFeel.graphGridColour;
    g.setColour (grid.withAlpha (lookAndFeel.graphGridAlpha));
    const auto mode = displayMode.load();
    auto hLine = [&] (int y)
    { g.drawHorizontalLine (y, (float) px, (float) (px + pw)); };
    auto vLine = [&] (int x)
    { g.drawVerticalLine (x, (float) py, (float) (py + ph)); };

    if (mode == waveform)
    {
        drawWaveformGrid (g, pane, grid, lookAndFeel.graphGridAlpha);
        return;
    }
    if (mode == spectrum)
    {
        // Multiplying before dividing keeps the rounding error below one pixel: a height of 102
        // puts the third line at 76, where 3 * (102 / 4) would give 75.
        for (int k = 1; k <= 3; ++k)
            hLine (py + k * ph / 4);
        g.setFont (font (9.0f));
        for (const auto f : gridFrequencies)
        {
            const auto x = px + static_cast<int> (logPosition ((float) f) * (float) pw);
            // A line that falls on or beyond the pane's edge is skipped together with its label,
            // which happens in panes only a few pixels wide.
            if (x <= px || x >= px + pw)
                continue;
            g.setColour (grid.withAlpha (lookAndFeel.graphGridAlpha));
            vLine (x);
            g.setColour (grid);
            const auto text = f >= 1000 ? juce::String (f / 1000) + "k" : juce::String (f);
            g.drawText (text, x - 15, py + ph - 12, 30, 12, juce::Justification::centred, false);
        }
        return;
    }
    for (int k = 1; k <= 3; ++k)
        vLine (px + k * pw / 4);
    if (logFrequency.load())
    {
        for (const auto f : gridFrequencies)
        {
            const auto y = py + ph - static_cast<int> (logPosition ((float) f) * (float) ph);
            if (y > py && y < py + ph)
                hLine (y);
        }
    }
    else
    {
        for (int k = 1; k <= 3; ++k)
            hLine (py + k * ph / 4);
    }
}

void VisualizerComponent::drawWaveformGrid (juce::Graphics& g, juce::Rectangle<int> pane, juce::Colour grid, float alpha)
{
    const auto px = pane.getX(), py = pane.getY(), pw = pane.getWidth(), ph = pane.getHeight();
    g.setColour (grid.withAlpha (alpha));
    g.drawHorizontalLine (py + ph / 4, (float) px, (float) (px + pw));
    g.drawHorizontalLine (py + 3 * ph / 4, (float) px, (float) (px + pw));
    for (int k = 1; k <= 7; ++k)
        g.drawVerticalLine (px + k * pw / 8, (float) py, (float) (py + ph));
    // The zero line is drawn last and at the grid colour's full strength, so the fainter lines do
    // not cross over it.
    g.setColour (grid);
    g.drawHorizontalLine (py + ph / 2, (float) px, (float) (px + pw));
}

// Draws one point per pixel column, interpolated between neighbouring samples. The samples shown
// are stretched over the whole width, even when there are fewer than bufferSize.
void VisualizerComponent::paintWaveform (juce::Graphics& g, juce::Rectangle<int> pane, const float* buf, int n, int bufferSize, bool sync, juce::Colour colour)
{
    if (n == 0 || pane.getWidth() <= 0)
        return;
    const auto start = sync ? findSyncOffset (buf, n, bufferSize) : 0;
    const auto shown = std::min (n - start, bufferSize);
    // With 2048 samples on 512 columns the step is 4, so column 10 reads sample 40 after the start
    // offset.
    const auto step = (float) shown / (float) pane.getWidth();
    const auto centre = (float) pane.getY() + (float) pane.getHeight() / 2.0f;
    const auto height = (float) pane.getHeight();

    juce::Path line;
    for (int i = 0; i < pane.getWidth(); ++i)
    {
        const auto position = (float) i * step;
        const auto j = static_cast<int> (position);
        const auto t = position - (float) j;
        // Both indices are clamped to the last sample, since the right-hand neighbour can lie one
        // past the end when no spare samples follow.
        auto value = (1.0f - t) * buf[std::min (n - 1, start + j)] + t * buf[std::min (n - 1, start + j + 1)];
        // A NaN or infinite sample would put an unusable point into the path, so it is drawn as
        // silence.
        if (! std::isfinite (value))
            value = 0.0f;
        // A sample of 1 rises 45% of the height above the centre, which leaves a 5% margin at the
        // top and at the bottom. Larger samples can go beyond it.
        const juce::Point<float> p ((float) (pane.getX() + i), centre - height * value * 0.45f);
        if (i == 0)
            line.startNewSubPath (p);
        else
            line.lineTo (p);
    }
    // The fill closes along the centre line, so it covers the area between the curve and zero. The
    // stroke uses the open path and does not trace that closing edge.
    auto fill = line;
    fill.lineTo ((float) pane.getRight(), centre);
    fill.lineTo ((float) pane.getX(), centre);
    fill.closeSubPath();
    g.setColour (colour.withAlpha (0.3f));
    g.fillPath (fill);
    g.setColour (colour);
    g.strokePath (line, juce::PathStrokeType (1.5f));
}

// Draws one point per pixel column on the logarithmic axis. Low columns share a bin and are
// interpolated between neighbours, while high columns span several bins and show their peak. Above
// half the sample rate the last bin is held.
void VisualizerComponent::paintSpectrum (juce::Graphics& g, juce::Rectangle<int> pane, const float* values, juce::Colour colour)
{
    if (pane.getWidth() <= 0)
        return;
    const auto binWidth = (double) sampleRate.load() / (double) fftSize.load();
    const auto half = fftSize.load() / 2;
    const auto bottom = (float) pane.getBottom();
    const auto height = (float) pane.getHeight();

    const auto positionOf = [&] (int column)
    { return std::pow (10.0, (double) column / pane.getWidth() * logRange + logLow) / binWidth; };

    juce::Path line;
    for (int i = 0; i < pane.getWidth(); ++i)
    {
        const auto position = positionOf (i);
        const auto k = binIndex (position, half);
        const auto next = binIndex (std::trunc (position) + 1.0, half);
        const auto t = (float) (position - k);
        auto value = (1.0f - t) * values[k] + t * values[next];
        // A column wider than a bin shows the strongest bin it spans, so no tone falls between
        // two columns.
        const auto end = std::min (positionOf (i + 1), (double) half);
        // In a pane 300 wide, column 150 starts at 632 Hz and column 151 at 647 Hz. At 48 kHz with
        // 16384 points these are positions 215.9 and 220.9, so bins 216 to 220 compete with the
        // interpolated value.
        for (auto bin = (int) std::ceil (position); bin < end; ++bin)
            value = std::max (value, values[bin]);
        const juce::Point<float> p ((float) (pane.getX() + i), bottom - value * height * 0.9f);
        if (i == 0)
            line.startNewSubPath (p);
        else
            line.lineTo (p);
    }
    auto fill = line;
    fill.lineTo ((float) pane.getRight(), bottom);
    fill.lineTo ((float) pane.getX(), bottom);
    fill.closeSubPath();
    g.setColour (colour.withAlpha (0.3f));
    g.fillPath (fill);
    g.setColour (colour);
    g.strokePath (line, juce::PathStrokeType (1.5f));
}

// Right-clicks act at once and do not start a drag; any other button starts one, and mouseUp
// decides whether it was a click. Presses outside both panes are ignored. Shift is tested before
// Ctrl, so with both held the Shift action wins.
void VisualizerComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    if (! leftPane.contains (pos) && ! rightPane.contains (pos))
        return;

    const auto mode = displayMode.load();
    if (e.mods.isRightButtonDown())
    {
        if (e.mods.isShiftDown())
        {
            if (mode == spectrogram)
            {
                colourScheme.store ((colourScheme.load() + 1) % 3);
                restartSpectrogram();
            }
        }
        else if (e.mods.isCtrlDown())
        {
            if (mode == spectrogram)
            {
                logFrequency.store (! logFrequency.load());
                restartSpectrogram();
            }
        }
        else
        {
            displayMode.store ((mode + 1) % 3);
            // Sync has an effect only on the waveform, so its button is hidden in the other modes.
            // resized applies the same rule.
            syncButton.setVisible (displayMode.load() == waveform);
        }
        repaint();
        return;
    }

    dragging = true;
    dragMoved = false;
    dragStart = pos;
    // The drag is measured from these starting values rather than from the last event. Rounding
    // therefore cannot build up, and moving back to the start point restores the original
    // settings.
    startBufferSize = waveformBufferSize;
    startOrder = fftOrder.load();
    startFloor = dbFloor.load();
    startCeiling = dbCeiling.load();
    startHistory = historyLength.load();
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

void VisualizerComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    const auto dx = e.getPosition().x - dragStart.x, dy = e.getPosition().y - dragStart.y;
    // Movement of up to 3 pixels on both axes still counts as a click, which tolerates a slightly
    // shaky hand. Once passed, the limit stays passed even if the pointer returns.
    if (std::abs (dx) > 3 || std::abs (dy) > 3)
        dragMoved = true;

    bool changed = false;
    const auto mode = displayMode.load();
    if (mode == waveform)
    {
        // Ten pixels make one step of 128 samples: starting from 2048, dragging 25 pixels right
        // gives 2 steps and 2304. The remainder is then removed, so the size stays a multiple of
        // 128.
        auto size = juce::jlimit (128, maxSamples, startBufferSize + (dx / 10) * 128);
        size -= size % 128;
        changed = size != waveformBufferSize;
        waveformBufferSize = size;
    }
    else if (e.mods.isShiftDown())
    {
        if (mode == spectrogram)
        {
            const auto history = juce::jlimit (64, 256, startHistory + dx / 5);
            if (history != historyLength.load())
            {
                historyLength.store (history);
                restartSpectrogram();
                changed = true;
            }
        }
        // Two pixels move the floor by 1 dB, downwards for a downward drag, and the result snaps
        // to steps of 5. From -40, a drag of 13 pixels down gives -46.5, which snaps to -45.
        const auto floor = 5.0f * std::round (juce::jlimit (-120.0f, -20.0f, startFloor - 0.5f * (float) dy) / 5.0f);
        changed = changed || floor != dbFloor.load();
        dbFloor.store (floor);
    }
    else
    {
        // Thirty pixels change the order by one, which doubles or halves the FFT size. From order
        // 14, dragging 60 pixels left gives 12, or 4096 points. The order is compared first
        // because setFftOrder clears the smoothed spectra.
        const auto order = juce::jlimit (7, 14, startOrder + dx / 30);
        if (order != fftOrder.load())
        {
            setFftOrder (order);
            changed = true;
        }
        // Works like the floor but in steps of 3 dB: from 48, a drag of 20 pixels down gives 38,
        // which snaps to 39.
        const auto ceiling = 3.0f * std::round (juce::jlimit (-6.0f, 48.0f, startCeiling - 0.5f * (float) dy) / 3.0f);
        changed = changed || ceiling != dbCeiling.load();
        dbCeiling.store (ceiling);
    }
    if (changed)
        repaint();
}

// A press that never moved far enough to count as a drag toggles the pause state. Releases without
// a drag in progress, such as those after a right-click, do nothing.
void VisualizerComponent::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    if (! dragMoved)
    {
        paused = ! paused;
        repaint();
    }
    dragging = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}
} // namespace zu::gui
