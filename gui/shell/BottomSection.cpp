/*
 * Lays out the looper and limiter side by side with the visualiser below, and keeps the meters and
 * readout current. setProcessor() connects the panels to the processor's chain; until it has run,
 * resized() places nothing and the tick finds no looper to read. The looper mode comes from the
 * settings store and the order from a parameter, and both are read afresh at every layout, so a
 * change is written there first and resized() called after it. A 30 Hz tick follows the settings
 * and moves the looper's peaks into the meters.
 */
#include "gui/shell/BottomSection.h"

#include "core/ParameterIds.h"
#include "core/SettingsManager.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/shell/LevelDb.h"
#include "gui/widgets/EmbeddedResources.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    // Shared by isSwapped() and swapPositions(), so the layout reads the same parameter that the
    // button writes.
    constexpr const char* swappedParameterId = zu::ids::looper::limiterSwapped;
    // Shown while no looper is connected; a connected looper with a peak of 0 shows -100 instead,
    // from peakToMeterDb().
    constexpr float silentMeterDb = -60.0f;
} // namespace

// The look and feel must not be null, since the visualiser's initialiser already dereferences it.
// It is not owned and has to outlive this section.
BottomSection::BottomSection (zuCustomLookAndFeel* lookAndFeelToUse)
    : lf (lookAndFeelToUse), looperPanel (lookAndFeelToUse), advancedLooperPanel (lookAndFeelToUse), limiterPanel (lookAndFeelToUse), visualizer (*lookAndFeelToUse)
{
    swapButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    swapButton.setSize (20, 20);
    setLookAndFeel (lf);

    if (const auto svg = getEmbeddedResource ("switchPlaces.svg"); svg.data != nullptr)
        swapButton.setSvg (juce::String::fromUTF8 (svg.data, static_cast<int> (svg.size)));
    swapButton.normalColour = lf->textColour;
    swapButton.highlightColour = lf->randomizableColour;
    swapButton.setSize (16, 16);
    swapButton.setTooltip ("Swap looper and limiter positions (GUI and signal chain)");
    swapButton.onClick = [this]
    { swapPositions(); };
    // Stays hidden until the first layout after setProcessor(), because there is nothing to swap
    // before that.
    addChildComponent (swapButton);

    auto& settings = zu::SettingsManager::getInstance();
    // A single process-wide slot: the section constructed last owns it.
    settings.onLooperModeChanged = [safe = juce::Component::SafePointer<BottomSection> (this)] (int mode)
    {
        if (safe != nullptr)
            safe->showLooperPanelForMode (mode);
    };

    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    // Ticks can arrive before setProcessor(), so timerCallback() has to cope with null loopers.
    startTimerHz (30);

    performanceLabel.setFont (juce::Font (10.0f));
    performanceLabel.setColour (juce::Label::textColourId, lf->textColour);
    performanceLabel.setJustificationType (juce::Justification::centredRight);
    performanceLabel.setText ("CPU: -- | GUI: -- fps", juce::dontSendNotification);
    addAndMakeVisible (performanceLabel);
    performanceLabel.setVisible (settings.showPerformanceMetrics);
    // Called on changes only, which is why the starting visibility is read from the settings just
    // above.
    settings.onPerformanceMetricsChanged = [safe = juce::Component::SafePointer<BottomSection> (this)] (bool show)
    {
        if (safe != nullptr)
            safe->performanceLabel.setVisible (show);
    };
}

BottomSection::~BottomSection()
{
    stopTimer();
    auto& settings = zu::SettingsManager::getInstance();
    settings.onLooperModeChanged = nullptr;
    settings.onPerformanceMetricsChanged = nullptr;
    // JUCE asserts when a LookAndFeel is destroyed while components still use it, so the pointers
    // are dropped here.
    for (auto* child : std::initializer_list<juce::Component*> { &looperPanel, &advancedLooperPanel, &limiterPanel, &visualizer, &swapButton, &performanceLabel, this })
        child->setLookAndFeel (nullptr);
}

bool BottomSection::advancedModeSelected()
{
    return zu::SettingsManager::getInstance().getLooperMode() == 1;
}

// Once the section is set up, resized() reads the mode from the store again and has the last word
// over the argument, so the store must already hold the new mode.
void BottomSection::showLooperPanelForMode (int mode)
{
    looperPanel.setVisible (mode != 1);
    advancedLooperPanel.setVisible (mode == 1);
    resized();
}

// Only the first call has an effect; a later one returns at once, even with another processor.
// Pointers into the processor are kept and used by the tick, so it must outlive this section.
void BottomSection::setProcessor (ZuEffectAudioProcessor& processor)
{
    if (setUp)
        return;

    parameterStore = &processor.parameters;
    auto& chain = processor.effectChain;
    looper = &chain.looper;
    advancedLooper = &chain.advancedLooper;

    addAndMakeVisible (looperPanel);
    looperPanel.setup (looper, parameterStore);
    addChildComponent (advancedLooperPanel);
    advancedLooperPanel.setup (advancedLooper, parameterStore);
    // Covers a callback handed over before setup; setHostParameterMenuCallback() forwards one that
    // comes later.
    if (hostMenuCallback)
    {
        looperPanel.setHostParameterMenuCallback (hostMenuCallback);
        advancedLooperPanel.setHostParameterMenuCallback (hostMenuCallback);
    }

    addAndMakeVisible (limiterPanel);
    limiterPanel.setup (&chain.limiter, parameterStore);
    limiterPanel.parameterRandomizableStates = &processor.parameterRandomizableStates;
    limiterPanel.configureControls();

    addAndMakeVisible (visualizer);
    visualizer.onMaximizeToggled = [this]
    {
        visualizerMaximised = ! visualizerMaximised;
        resized();
    };

    limiterPanel.setRandomizationContext (&processor.randomizableStates, &processor.randomizationManager);

    // Must be set before the layout calls below, as resized() returns early without it.
    setUp = true;
    const auto advanced = advancedModeSelected();
    looperPanel.setVisible (! advanced);
    advancedLooperPanel.setVisible (advanced);
    // Twice: the first pass gives the panels the sizes their own layouts depend on.
    resized();
    resized();
}

void BottomSection::setHostParameterMenuCallback (ParameterMenuCallback callback)
{
    hostMenuCallback = std::move (callback);
    if (! setUp)
        return;
    looperPanel.setHostParameterMenuCallback (hostMenuCallback);
    advancedLooperPanel.setHostParameterMenuCallback (hostMenuCallback);
}

void BottomSection::randomizeLimiter (float amount)
{
    if (setUp)
        limiterPanel.randomizeParameters (amount);
}

void BottomSection::resetLimiter()
{
    if (setUp)
        limiterPanel.resetParametersToDefaults();
}

void BottomSection::setCpuFigures (float percent, double milliseconds)
{
    cpuPercent = percent;
    cpuMilliseconds = milliseconds;
    rewritePerformanceText();
}

// The CPU and GUI figures arrive separately, so each setter stores its own pair and the text is
// rebuilt from both, keeping the other side's last values.
void BottomSection::setGuiFigures (double framesPerSecond, double milliseconds)
{
    paintRate = framesPerSecond;
    paintMilliseconds = milliseconds;
    rewritePerformanceText();
}

void BottomSection::rewritePerformanceText()
{
    // The frame rate is cut, not rounded: 12.34 %, 0.5 ms, 59.9 fps and 3 ms give "CPU: 12.3%
    // (0.50ms) | GUI: 59 fps (3.00ms)".
    const auto text = "CPU: " + juce::String (cpuPercent, 1) + "% (" + juce::String (cpuMilliseconds, 2) + "ms) | GUI: "
                      + juce::String (static_cast<int> (paintRate)) + " fps (" + juce::String (paintMilliseconds, 2) + "ms)";
    performanceLabel.setText (text, juce::dontSendNotification);
}

bool BottomSection::isSwapped() const
{
    if (parameterStore == nullptr)
        return false;
    // The raw value pointer is null for an ID the store does not know, which counts as not
    // swapped.
    const auto* raw = parameterStore->getRawParameterValue (swappedParameterId);
    return raw != nullptr && raw->load() > 0.5f;
}

void BottomSection::swapPositions()
{
    if (parameterStore == nullptr)
        return;
    if (auto* parameter = parameterStore->getParameter (swappedParameterId))
        zu::core::setParameterAsGesture (*parameter, parameter->getValue() > 0.5f ? 0.0f : 1.0f);
    // Has to follow the write, because the layout learns the new order through isSwapped().
    resized();
}

juce::Component& BottomSection::activeLooperPanel()
{
    // The cast gives the two panel types a common type for the conditional.
    return advancedModeSelected() ? static_cast<juce::Component&> (advancedLooperPanel) : looperPanel;
}

void BottomSection::timerCallback()
{
    auto& settings = zu::SettingsManager::getInstance();
    const auto display = settings.getDisplaySignalLevels();
    const auto advanced = settings.getLooperMode() == 1;

    // The store's looper-mode slot holds only the newest section's callback, and closing any
    // editor empties it: every open section also follows the mode from its own tick.
    if (setUp && ! visualizerMaximised && advancedLooperPanel.isVisible() != advanced)
        showLooperPanelForMode (advanced ? 1 : 0);

    // Both loopers get the flag, not just the one on show, so the other already has it when the
    // mode changes.
    for (auto* contract : std::initializer_list<zu::dsp::EffectContract*> { looper, advancedLooper })
        if (contract != nullptr)
            contract->meteringEnabled.store (display, std::memory_order_relaxed);

    // A maximised visualiser keeps the meters hidden with the rest of the final stage.
    const auto showMeters = display && ! visualizerMaximised;
    inputMeter.setVisible (showMeters);
    outputMeter.setVisible (showMeters);
    if (! showMeters)
        return;

    // Before setup both pointers are null, which leads to the silent level below.
    const zu::dsp::EffectContract* source = advanced && advancedLooper != nullptr ? static_cast<zu::dsp::EffectContract*> (advancedLooper) : looper;
    if (source == nullptr)
    {
        inputMeter.setLevel (silentMeterDb);
        outputMeter.setLevel (silentMeterDb);
    }
    else
    {
        // The peaks are linear: 0.5 shows as about -6 dB, 1.0 as 0 dB.
        inputMeter.setLevel (peakToMeterDb (source->inputPeak.load (std::memory_order_relaxed)));
        outputMeter.setLevel (peakToMeterDb (source->outputPeak.load (std::memory_order_relaxed)));
    }
}

void BottomSection::resized()
{
    if (! setUp)
        return;

    const auto m = lf->scaled (10.0f);
    const auto t = lf->scaled (5.0f);

    if (visualizerMaximised)
    {
        for (auto* child : std::initializer_list<juce::Component*> { &looperPanel, &advancedLooperPanel, &limiterPanel, &swapButton, &inputMeter, &outputMeter })
            child->setVisible (false);
        // The height is the sum of the normal top offset and the normal height, so the bottom edge
        // stays put and the visualiser only grows upwards.
        visualizer.setBounds (m, t, getWidth() - 2 * m, lf->scaled (115.0f) + lf->scaled (120.0f));
        return;
    }

    const auto advanced = advancedModeSelected();
    looperPanel.setVisible (! advanced);
    advancedLooperPanel.setVisible (advanced);
    // The maximised layout hid these children, so coming back from it has to show them again.
    limiterPanel.setVisible (true);
    swapButton.setVisible (true);
    const auto display = zu::SettingsManager::getInstance().getDisplaySignalLevels();
    inputMeter.setVisible (display);
    outputMeter.setVisible (display);

    auto& looperSide = activeLooperPanel();
    const auto looperWidth = lf->scaled (625.0f);
    const auto limiterWidth = lf->scaled (265.0f);
    const auto h = lf->scaled (110.0f);
    const auto b = lf->scaled (16.0f);
    const auto g = lf->scaled (4.0f);
    const auto swapped = isSwapped();
    auto& first = swapped ? static_cast<juce::Component&> (limiterPanel) : looperSide;
    auto& second = swapped ? looperSide : static_cast<juce::Component&> (limiterPanel);
    const auto firstWidth = swapped ? limiterWidth : looperWidth;
    const auto secondWidth = swapped ? looperWidth : limiterWidth;
    // With unscaled sizes and the looper first, it spans x 10 to 635, the button 639 to 655 and
    // the limiter 659 to 924. Swapped, the limiter spans 10 to 275, the button 279 to 295 and the
    // looper 299 to 924, so the outer edges do not move.
    first.setBounds (m, t, firstWidth, h);
    swapButton.setBounds (m + g + firstWidth, t + (h - b) / 2, b, b);
    second.setBounds (m + firstWidth + b + 2 * g, t, secondWidth, h);

    // Read after the panels are placed, so the meters follow the looper to whichever side it is
    // on.
    const auto p = looperSide.getBounds();
    const auto meterWidth = lf->scaled (3.0f);
    const auto meterHeight = static_cast<int> (lf->uiScale * lf->knobSize);
    inputMeter.setBounds (p.getX() + lf->scaled (5.0f), p.getY() + lf->scaled (40.0f), meterWidth, meterHeight);
    outputMeter.setBounds (p.getRight() - lf->scaled (5.0f) - meterWidth, p.getY() + lf->scaled (40.0f), meterWidth, meterHeight);
    // The meters are siblings of the looper panel, not its children, and would be covered by it if
    // left behind. Passing false leaves the keyboard focus alone.
    inputMeter.toFront (false);
    outputMeter.toFront (false);

    performanceLabel.setBounds (getWidth() - lf->scaled (280.0f) - m, t + lf->scaled (120.0f) - lf->scaled (80.0f) - lf->scaled (14.0f), lf->scaled (280.0f), lf->scaled (14.0f));
    performanceLabel.setFont (juce::Font (10.0f * lf->uiScale));
    performanceLabel.toFront (false);

    visualizer.setBounds (m, t + lf->scaled (120.0f), getWidth() - 2 * m, lf->scaled (115.0f));
    // Raised last, so that when maximised it lies above the readout, which is not hidden with the
    // other children.
    visualizer.toFront (false);
}

void BottomSection::lookAndFeelChanged()
{
    // The colour was set on the label itself and so does not follow the look and feel unless
    // copied again.
    performanceLabel.setColour (juce::Label::textColourId, lf->textColour);
}
} // namespace zu::gui
