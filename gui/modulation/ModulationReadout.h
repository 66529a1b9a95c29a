#pragma once

#include <array>
#include <juce_gui_basics/juce_gui_basics.h>

class zuCustomLookAndFeel;

namespace zu::gui
{
// What one 30 Hz tick learnt about a parameter's modulation. Texts are set only when both the
// manager and the parameter exist; the modulation only when the manager does.
struct ModulationReading
{
    bool hasManager = false;
    bool hasParameter = false;
    juce::String baseText, modText;
    float normalisedModulation = 0.0f;
};

// The modulator editor's live display: the parameter's base and modulated value as two text lines,
// and a strip chart of the last 256 modulation values scaled to their own range. It owns no timer:
// a `ModulationMonitor` hands it one reading per tick.
class ModulationReadout : public juce::Component
{
public:
    static constexpr int historySize = 256;

    ModulationReadout();

    // A new target clears the chart; the range stays until the next reading.
    void setTarget (const juce::String& parameterID);
    const juce::String& getParameterID() const noexcept { return parameterID; }
    void clearHistory();

    void showReading (const ModulationReading& reading);

    juce::Label& getBaseLabel() noexcept { return baseLabel; }
    juce::Label& getModLabel() noexcept { return modLabel; }
    juce::Rectangle<int> getHistoryArea() const noexcept { return historyArea; }
    float getHistoryMinimum() const noexcept { return historyMinimum; }
    float getHistoryMaximum() const noexcept { return historyMaximum; }
    int getHistoryWriteIndex() const noexcept { return historyWriteIndex; }
    // The i-th oldest stored value.
    float getHistoryValue (int age) const noexcept { return modulationHistory[(size_t) ((historyWriteIndex + age) % historySize)]; }
    // Height of a value inside the chart area, clamped to it.
    float historyY (float value) const noexcept;
    int getScaleMargin() const noexcept;
    static juce::String scaleText (float value) { return juce::String (value, 2); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    zuCustomLookAndFeel* getCustomLookAndFeel() const;
    float getScale() const;
    void updateRange();
    const juce::Font& getScaleFont (zuCustomLookAndFeel&);

    juce::String parameterID;
    juce::Label baseLabel { {}, "Base: --" };
    juce::Label modLabel { {}, "Mod: --" };
    std::array<float, historySize> modulationHistory {};
    int historyWriteIndex = 0;
    juce::Rectangle<int> historyArea;
    float historyMinimum = -0.1f;
    float historyMaximum = 0.1f;
    juce::Font scaleFont;
    float scaleFontHeight = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationReadout)
};
} // namespace zu::gui
