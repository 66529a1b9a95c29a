/*
 * Turns clicks on the strip's controls into a randomization or a reset of its parameter groups.
 * Both actions take an edit hold, then pass through runWrapped, so an owner's wrapper decides when
 * they run. Inside the action the registry changes the values first, modulation follows, and the
 * owner's callback comes last. The modulation toggle is read at the click, but groups and managers
 * are read when the action runs. Layout lengths come from getMetrics, which keeps the required
 * width and the child bounds in step.
 */
#include "gui/widgets/zuRandomizationControlStrip.h"

#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "modulation/zuModulationManager.h"

namespace zu
{
zuRandomizationControlStrip::zuRandomizationControlStrip()
{
    resetButton.setButtonText ("i");
    resetButton.setTooltip ("Reset parameters and modulation to defaults");
    resetButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    resetButton.onClick = [this]
    { reset(); };

    amountButton.setText ("rnd");
    amountButton.setTooltip ("Click to the left for subtle randomization, to the right for full randomization");
    amountButton.onAmount = [this] (float amount)
    { randomize (amount); };

    modulationToggle.setTooltip ("Randomization affects modulation");
    modulationToggle.setClickingTogglesState (true);
    modulationToggle.setToggleState (false, juce::dontSendNotification);
    modulationToggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    addAndMakeVisible (resetButton);
    addAndMakeVisible (amountButton);
    addAndMakeVisible (modulationToggle);
}

zuRandomizationControlStrip::~zuRandomizationControlStrip()
{
    // The strip does not own the look-and-feel, so the buttons let go of it before they are
    // destroyed.
    resetButton.setLookAndFeel (nullptr);
    modulationToggle.setLookAndFeel (nullptr);
}

void zuRandomizationControlStrip::setLookAndFeelPointer (zuCustomLookAndFeel* lf)
{
    lookAndFeel = lf;
    amountButton.setLookAndFeelPointer (lf);
    resetButton.setLookAndFeel (lf);
    modulationToggle.setLookAndFeel (lf);
}

void zuRandomizationControlStrip::setRandomizationGroups (const juce::StringArray& newGroups)
{
    // The amount button is not handed the registry: the strip randomizes once, inside its wrapper.
    groups = newGroups;
    amountButton.repaint();
}

void zuRandomizationControlStrip::setAmountButtonWidth (int unscaledWidth)
{
    // Zero or less selects the default of 40 in getMetrics. The strip's own bounds stay as they
    // are, so the children are laid out again by hand.
    amountButtonWidth = unscaledWidth;
    resized();
}

zuRandomizationControlStrip::Metrics zuRandomizationControlStrip::getMetrics() const
{
    // Without a look-and-feel the strip lays out at scale 1 with 24-pixel buttons.
    const float s = lookAndFeel != nullptr ? lookAndFeel->uiScale : 1.0f;
    const float size = lookAndFeel != nullptr ? lookAndFeel->smallButtonSize : 24.0f;
    const float width = static_cast<float> (amountButtonWidth > 0 ? amountButtonWidth : 40);
    // Each length is truncated on its own: scale 1.5 with 24-pixel buttons and the default width
    // gives 36, 3, 60 and 6.
    return { static_cast<int> (s * size), static_cast<int> (s * 2.0f), static_cast<int> (s * width), static_cast<int> (4.0f * s) };
}

int zuRandomizationControlStrip::getRequiredWidth() const
{
    // Must equal the toggle's right edge in resized: with 36, 3, 60 and 6 this is 72 + 6 + 60 - 6
    // = 132, and the toggle spans 96 to 132.
    const auto m = getMetrics();
    return 2 * m.button + 2 * m.gap + m.amountWidth - m.inset;
}

void zuRandomizationControlStrip::resized()
{
    const auto m = getMetrics();
    resetButton.setBounds (0, 0, m.button, m.button);
    amountButton.setBounds (m.button + m.gap, m.inset, m.amountWidth, m.button - m.inset);
    // Pulled left by the inset, so with those numbers it covers the last 3 pixels of the amount
    // button, which ends at 99. It was added later and lies in front.
    modulationToggle.setBounds (m.button + m.gap + m.amountWidth + m.gap - m.inset, 0, m.button, m.button);
}

modulation::zuModulationManager* zuRandomizationControlStrip::getEffectiveModulationManager() const
{
    if (modulationManager != nullptr)
        return modulationManager;
    return randomizationManager != nullptr ? randomizationManager->getModulationManager() : nullptr;
}

void zuRandomizationControlStrip::runWrapped (Action action)
{
    // A wrapper may keep the action and run it later; the action captures this, so the strip has
    // to be alive when it does.
    if (actionWrapper)
        actionWrapper (std::move (action));
    else
        action();
}

core::ParameterUndoRecorder::EditHold zuRandomizationControlStrip::holdEdit() const
{
    // Without a registry the hold is empty, yet the action still runs and reaches the owner's
    // callback.
    return randomizationManager != nullptr ? randomizationManager->holdEdit() : nullptr;
}

void zuRandomizationControlStrip::randomize (float amount)
{
    // Copied into the action, so flipping the toggle during a fade does not change a randomization
    // already asked for.
    const bool withModulation = modulationToggle.getToggleState();
    // The hold rides with the action, behind any fade its wrapper waits for: one undo step.
    runWrapped ([this, amount, withModulation, hold = holdEdit()]
                {
                    if (randomizationManager != nullptr)
                    {
                        randomizationManager->randomizeGroups (groups, amount);
                        // Passing true leaves locked parameters out, whereas reset passes false to
                        // reach them as well.
                        if (withModulation && getEffectiveModulationManager() != nullptr)
                            for (const auto& id : randomizationManager->getParameterIds (groups, true))
                                randomizeModulation (id, amount);
                    }
                    if (onRandomize)
                        onRandomize (amount); });
}

void zuRandomizationControlStrip::reset()
{
    runWrapped ([this, hold = holdEdit()]
                {
                    if (randomizationManager != nullptr)
                    {
                        randomizationManager->resetGroups (groups);
                        // Locks keep values, not modulation: every parameter of the groups loses it.
                        if (auto* manager = getEffectiveModulationManager())
                            for (const auto& id : randomizationManager->getParameterIds (groups, false))
                                manager->removeModulation (id);
                    }
                    if (onReset)
                        onReset(); });
}

void zuRandomizationControlStrip::setRandomSeed (juce::int64 seed)
{
    // Seeding again restarts the sequence, even with the same seed.
    seededRandom.emplace (seed);
}

juce::Random& zuRandomizationControlStrip::random()
{
    return seededRandom.has_value() ? *seededRandom : juce::Random::getSystemRandom();
}

void zuRandomizationControlStrip::randomizeModulation (const juce::String& parameterID, float a)
{
    auto* manager = getEffectiveModulationManager();
    if (manager == nullptr)
        return;

    auto& r = random();
    // Moves a setting towards a fresh draw: a = 0.25, a draw of 0.8 and an old value of 0.4 give
    // 0.2 + 0.3 = 0.5. Each call consumes one draw, so reordering the calls below changes what a
    // given seed produces.
    auto blend = [&r, a] (float old, float scale = 1.0f, float offset = 0.0f)
    { return (offset + scale * r.nextFloat()) * a + (1.0f - a) * old; };
    // A source switched on by this draw stays on; one already on survives with odds 1 - a/2.
    auto nextSwitch = [&r, a] (bool drawnOn)
    { return drawnOn || r.nextFloat() > 0.5f * a; };

    auto settings = manager->getSettings (parameterID);
    // Both are drawn up front, so the envelope's chance does not depend on how many draws the LFO
    // branch consumes.
    const float u1 = r.nextFloat();
    const float u2 = r.nextFloat();

    // The odds are 80% at full amount and 40% at 0.5. An LFO that is already on is blended even
    // when this draw misses, including when nextSwitch then turns it off.
    const bool lfoOn = 0.8f * a > u1;
    if (lfoOn || settings.lfoEnabled)
    {
        settings.lfoEnabled = nextSwitch (lfoOn);
        settings.lfoDepth = blend (settings.lfoDepth);
        settings.rate = blend (settings.rate);
        settings.phase = blend (settings.phase);
        settings.smoothing = blend (settings.smoothing);
        if (a > r.nextFloat())
            settings.waveform = r.nextInt (9);
        settings.chaosAmount = blend (settings.chaosAmount);
        settings.perlinOctaves = blend (settings.perlinOctaves);
    }

    const bool envOn = 0.4f * a > u2;
    if (envOn || settings.envEnabled)
    {
        settings.envEnabled = nextSwitch (envOn);
        // The draws span 1 to 100 ms for the attack and 10 to 1000 ms for the release, upper ends
        // excluded.
        settings.envAttackMs = blend (settings.envAttackMs, 99.0f, 1.0f);
        settings.envReleaseMs = blend (settings.envReleaseMs, 990.0f, 10.0f);
        settings.envThreshold = blend (settings.envThreshold);
        settings.envAmount = blend (settings.envAmount, 9.0f);
        // The draw may return the old value, so at full amount the inversion flips with odds of
        // 15%, not 30%.
        if (0.3f * a > r.nextFloat())
            settings.envInvert = r.nextBool();
    }

    manager->setSettings (parameterID, settings);
}
} // namespace zu
