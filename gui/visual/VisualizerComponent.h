#pragma once

#include "gui/widgets/RandomizableEffectComponent.h"
#include "gui/widgets/SvgIconButton.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class zuCustomLookAndFeel;

namespace zu::gui
{
// The output scope as waveform, spectrum or scrolling spectrogram, left and right side by side; the
// spectra and spectrogram columns are computed on a render thread of its own. It has no parameters:
// as an effect panel it only resets its view settings.
class VisualizerComponent : public RandomizableEffectComponent,
                            public juce::SettableTooltipClient
{
public:
    enum DisplayMode
    {
        waveform = 0,
        spectrum,
        spectrogram
    };

    enum ColourScheme
    {
        heat = 0,
        gray,
        channel
    };

    static constexpr int maxSamples = 16384;
    static constexpr int maxBins = maxSamples / 2;
    static constexpr float syncLevel = 0.0f;
    static constexpr float syncHysteresis = 0.05f;

    explicit VisualizerComponent (zuCustomLookAndFeel&);
    ~VisualizerComponent() override;

    // Message thread: the newest output samples, oldest first (at most 16384 per channel are taken).
    void pushSamples (const float* left, const float* right, int count);

    // The processor reports 0 Hz before its first prepare: such rates keep the last positive one.
    void setSampleRate (double rate);

    // How many newest scope samples the editor's timer should pass to pushSamples.
    int getRequestedSampleCount() const noexcept;

    void resetParametersToDefaults() override;
    void randomizeParameters (float = 1.0f) override {}

    std::function<void()> onMaximizeToggled;

    int getDisplayMode() const noexcept { return displayMode.load(); }
    int getWaveformBufferSize() const noexcept { return waveformBufferSize; }
    int getFftOrder() const noexcept { return fftOrder.load(); }
    int getFftSize() const noexcept { return fftSize.load(); }
    float getDbFloor() const noexcept { return dbFloor.load(); }
    float getDbCeiling() const noexcept { return dbCeiling.load(); }
    int getColourScheme() const noexcept { return colourScheme.load(); }
    bool isLogFrequency() const noexcept { return logFrequency.load(); }
    int getHistoryLength() const noexcept { return historyLength.load(); }
    bool isWaveformSync() const noexcept { return waveformSync; }
    bool isPaused() const noexcept { return paused; }
    bool isMaximized() const noexcept { return maximized; }
    float getSampleRate() const noexcept { return sampleRate.load(); }

    juce::String getBottomLabel() const;
    juce::Rectangle<int> getLeftPane() const noexcept { return leftPane; }
    juce::Rectangle<int> getRightPane() const noexcept { return rightPane; }
    juce::Button& getMaximizeButton() noexcept { return maximizeButton; }
    juce::Button& getSyncButton() noexcept { return syncButton; }

    // Batches the render thread has finished (a seam for tests and benchmarks).
    int getRenderedBatchCount() const noexcept { return renderedBatches.load(); }
    // Batches pushSamples took for rendering (message thread).
    int getPushedBatchCount() const noexcept { return (int) pushCount; }
    // Paints that showed the render thread's waveform frame instead of drawing the panes.
    int getShownFrameCount() const noexcept { return shownFrames; }
    juce::String getRenderThreadName() const;
    float getMagnitude (int channel, int bin) const;
    juce::Image copySpectrogramImage (int channel) const;

    // One channel's smoothed, normalised spectrum from up to fftSize samples (render thread).
    void computeSpectrum (int channel, const float* input, int count);

    // Takes the newest batch, if any, and computes what the mode needs; false when nothing was new
    // or the worker (the render thread, when it runs the pass) was asked to stop part way.
    bool renderPendingBatch (float* localLeft, float* localRight, const juce::Thread* worker = nullptr);

    static juce::Colour spectrogramColour (float value, int scheme, juce::Colour channelColour);
    static int findSyncOffset (const float* samples, int count, int bufferSize);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

protected:
    // Whether paint may show a waveform frame of the render thread (a seam for tests).
    virtual bool showsRenderedFrames() const { return true; }

private:
    class BackgroundRenderThread;

    // Everything the waveform panes are drawn from besides the samples. The render thread draws
    // each pushed batch into a frame with the look it was pushed with; paint shows that frame only
    // while the look is still the current one and no newer batch came, and draws itself otherwise.
    struct WaveformLook
    {
        std::array<juce::Rectangle<int>, 2> panes;
        std::array<juce::Colour, 2> channels;
        juce::Colour background, grid;
        float gridAlpha = 0.0f, scale = 1.0f;
        bool outline = false, sync = false;
        int bufferSize = 0;
        bool operator== (const WaveformLook&) const;
    };
    struct WaveformFrame
    {
        std::array<juce::Image, 2> panes; // at the display's pixel scale
        WaveformLook look;
        juce::uint32 batch = 0; // 0: none drawn yet
    };

    WaveformLook currentWaveformLook (float scale);
    bool repeatsShownWaveform (const float* left, const float* right, int count, const WaveformLook&);
    static void drawWaveformPane (juce::Graphics&, const WaveformLook&, int channel, const float* samples, int count);
    static void drawWaveformGrid (juce::Graphics&, juce::Rectangle<int> pane, juce::Colour grid, float alpha);
    bool renderWaveformFrame (const WaveformLook&, juce::uint32 batch, const float* left, const float* right, int count, const juce::Thread* worker);
    static bool stopRequested (const juce::Thread* worker);
    bool showWaveformFrame (juce::Graphics&, const WaveformLook&);

    void setFftOrder (int order);
    void restartSpectrogram() noexcept { imageWidth.store (0); }
    void layoutPanes();
    void ensureImages (int width, int height);
    void addSpectrogramColumn (juce::Image&, int channel, juce::Colour channelColour);
    static void paintWaveform (juce::Graphics&, juce::Rectangle<int> pane, const float* samples, int count, int bufferSize, bool sync, juce::Colour);
    void paintSpectrum (juce::Graphics&, juce::Rectangle<int> pane, const float* values, juce::Colour);
    void paintGrid (juce::Graphics&, juce::Rectangle<int> pane);
    void paintPaneTexts (juce::Graphics&, juce::Rectangle<int> pane, const juce::String& letter, juce::Colour letterColour, juce::Colour labelColour);
    juce::Font font (float height) const;

    zuCustomLookAndFeel& lookAndFeel;

    std::atomic<int> displayMode { waveform };
    int waveformBufferSize = 2048;
    std::atomic<int> fftOrder { 14 };
    std::atomic<int> fftSize { 1 << 14 };
    std::atomic<float> dbFloor { -40.0f };
    std::atomic<float> dbCeiling { 48.0f };
    std::atomic<int> colourScheme { channel };
    std::atomic<bool> logFrequency { true };
    std::atomic<int> historyLength { 96 };
    bool waveformSync = false;
    bool paused = false;
    bool maximized = false;
    std::atomic<float> sampleRate { 44100.0f };

    std::vector<float> displayLeft, displayRight;
    int displayedSampleCount = 0;

    std::mutex inputMutex;
    std::vector<float> inputLeft, inputRight;
    std::atomic<int> pendingSampleCount { 0 };
    std::atomic<int> pushedWidth { 0 }, pushedHeight { 0 };
    std::atomic<bool> newDataAvailable { false };
    std::atomic<juce::uint32> leftColourArgb { 0 }, rightColourArgb { 0 }; // the theme's channel colours, for the render thread
    WaveformLook pushedLook; // under the input mutex, with the batch's number
    juce::uint32 pushedBatch = 0; // under the input mutex
    juce::uint32 pushCount = 0; // message thread: the newest batch's number
    std::atomic<float> paintScale { 1.0f };
    int shownFrames = 0;

    mutable std::mutex fftMutex;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::unique_ptr<juce::dsp::WindowingFunction<float>> window;
    std::array<std::vector<float>, 2> workBuffers;
    std::array<std::vector<float>, 2> magnitudes;

    mutable std::mutex renderMutex;
    std::array<std::vector<float>, 2> displaySpectra;
    std::array<juce::Image, 2> spectrogramImages;
    std::atomic<int> imageWidth { 0 };
    int imageHeight = 0;
    std::atomic<int> renderedBatches { 0 };
    // The shown frame is swapped under the render mutex; the other one is the render thread's own.
    std::array<WaveformFrame, 2> waveformFrames;
    int shownWaveformFrame = 0;

    std::array<std::vector<float>, 2> paintSpectra; // message-thread copies, so paint never allocates them

    juce::Rectangle<int> leftPane, rightPane;
    bool dragging = false, dragMoved = false;
    juce::Point<int> dragStart;
    int startBufferSize = 2048, startOrder = 14, startHistory = 96;
    float startFloor = -40.0f, startCeiling = 48.0f;

    SvgIconButton maximizeButton, syncButton;
    std::unique_ptr<BackgroundRenderThread> renderThread;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VisualizerComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VisualizerComponent)
};
} // namespace zu::gui
