#pragma once

#include "core/ParameterUndoRecorder.h"
#include "gui/widgets/zuGradientButton.h"

#include <optional>

namespace zu::modulation
{
class zuModulationManager;
}

namespace zu
{
class RandomizationManager;

// The small randomization strip of the panels' title bars, the header and the modulator editor:
// reset "i", the amount button "rnd" (click position chooses how strongly) and a toggle that lets
// randomisation reach the parameters' modulation. Its owner may wrap the action and is told after.
class zuRandomizationControlStrip : public juce::Component
{
public:
    using Action = std::function<void()>;
    using ActionWrapper = std::function<void (Action action)>;

    zuRandomizationControlStrip();
    ~zuRandomizationControlStrip() override;

    void setLookAndFeelPointer (zuCustomLookAndFeel* lf);
    void setRandomizationManager (RandomizationManager* registry) { randomizationManager = registry; }
    void setModulationManager (modulation::zuModulationManager* manager) { modulationManager = manager; }
    void setRandomizationGroups (const juce::StringArray& groups);
    void setOnReset (std::function<void()> callback) { onReset = std::move (callback); }
    void setOnRandomize (std::function<void (float)> callback) { onRandomize = std::move (callback); }
    void setActionWrapper (ActionWrapper wrapper) { actionWrapper = std::move (wrapper); }
    void setAmountButtonWidth (int unscaledWidth);

    const juce::StringArray& getRandomizationGroups() const noexcept { return groups; }
    int getRequiredWidth() const;

    // The manager the strip acts on: its own, else the one the registry holds now, since strips
    // built before the first prepareToPlay never received one.
    modulation::zuModulationManager* getEffectiveModulationManager() const;

    void randomize (float amount);
    void reset();
    void randomizeModulation (const juce::String& parameterID, float amount);

    // Modulation randomisation draws from this seed's sequence; system random otherwise.
    void setRandomSeed (juce::int64 seed);

    void resized() override;

    juce::TextButton resetButton;
    zuGradientButton amountButton;
    juce::ToggleButton modulationToggle;

    std::function<void (float amount)> onRandomize;
    std::function<void()> onReset;
    ActionWrapper actionWrapper;

private:
    struct Metrics
    {
        int button, gap, amountWidth, inset;
    };
    Metrics getMetrics() const;
    void runWrapped (Action action);
    core::ParameterUndoRecorder::EditHold holdEdit() const;
    juce::Random& random();

    zuCustomLookAndFeel* lookAndFeel = nullptr;
    RandomizationManager* randomizationManager = nullptr;
    modulation::zuModulationManager* modulationManager = nullptr;
    juce::StringArray groups;
    int amountButtonWidth = 0;
    std::optional<juce::Random> seededRandom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (zuRandomizationControlStrip)
};
} // namespace zu
