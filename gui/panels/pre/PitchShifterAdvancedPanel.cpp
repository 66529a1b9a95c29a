/*
 * Builds the pitch shifter's floating settings panel and shows the page that fits one algorithm
 * index: a crossfade knob for the octaver, the spectral page for Signalsmith, or just the control
 * strip for another index. The constructor adds both pages hidden; setup() stores the index, binds
 * the parameters, reveals the matching page and sizes the panel. setRandomizationContext() has to
 * follow setup(), because it stops early while the parameter store is null. Sizing and layout
 * branch on the same stored index, so a change to a page's contents touches both.
 */
#include "gui/panels/pre/PitchShifterAdvancedPanel.h"

#include "core/ParameterIds.h"
#include "dsp/PitchShifter.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    const juce::String crossfadeId = juce::String (ids::prefix::pitchShifter) + ids::pitchShifter::resampleCrossfadeMs;

    // An index outside the two pages, such as the -1 of an empty selection, gets the general
    // title.
    const char* titleFor (int algorithm)
    {
        switch (algorithm)
        {
            case PitchShifterAdvancedPanel::octaver:
                return "octaver/advanced";
            case PitchShifterAdvancedPanel::signalsmith:
                return "signalsmith/advanced";
            default:
                return "pitch shifter/advanced";
        }
    }
} // namespace

PitchShifterAdvancedPanel::PitchShifterAdvancedPanel (zuCustomLookAndFeel* lf)
    : zuAdvancedPanel (lf, "pitch shifter/advanced"), spectralPage (lf)
{
    crossfadeKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    crossfadeKnob.setName ("XFade");
    crossfadeKnob.setTextValueSuffix (" ms");
    crossfadeKnob.setTooltip ("Crossfade duration in ms for tape-style pitch shifting.\n"
                              "Controls the smoothness of octave voice blending.\n"
                              "Lower = more granular, higher = smoother transitions.");
    // Both pages start hidden, unlike the strip; setup() makes at most one of them visible.
    addChildComponent (crossfadeKnob);
    addChildComponent (spectralPage);

    strip.setLookAndFeelPointer (lf);
    strip.setRandomizationGroups ({ "pitchshifter-advanced" });
    addAndMakeVisible (strip);
}

PitchShifterAdvancedPanel::~PitchShifterAdvancedPanel()
{
    // The attachment is tied to crossfadeKnob, so it is released while the knob still exists.
    crossfadeAttachment.reset();
}

void PitchShifterAdvancedPanel::setup (dsp::PitchShifter* effectObject, juce::AudioProcessorValueTreeState* store, int algorithmIndex)
{
    effect = effectObject;
    parameterStore = store;
    algorithm = algorithmIndex;

    // Releasing the old binding first keeps two attachments from driving the knob at once when
    // setup() runs again. A null store or an unknown id leaves the knob unbound.
    crossfadeAttachment.reset();
    if (store != nullptr && store->getParameter (crossfadeId) != nullptr)
        crossfadeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (*store, crossfadeId, crossfadeKnob);
    spectralPage.attachParameters (store, ids::prefix::pitchShifter);

    crossfadeKnob.setVisible (algorithm == octaver);
    spectralPage.setVisible (algorithm == signalsmith);
    title = titleFor (algorithm);
    repaint();
    updateSizeForScale();
}

void PitchShifterAdvancedPanel::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    // The map is kept even when null, and the strip is wired with a registry alone; the controls
    // further down need map, registry and store together.
    stateMap = map;
    if (registry != nullptr)
    {
        strip.setRandomizationManager (registry);
        strip.setModulationManager (registry->getModulationManager());
    }
    if (map == nullptr || registry == nullptr || parameterStore == nullptr)
        return;

    crossfadeKnob.lockMap = map;
    crossfadeKnob.refreshRandomizableProperty();
    crossfadeKnob.parameterID = crossfadeId;
    crossfadeKnob.refreshRandomizableProperty();
    // getDefaultValue() is normalised to 0..1, so it is converted to the parameter's own range
    // first.
    if (auto* parameter = parameterStore->getParameter (crossfadeId))
        crossfadeKnob.defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
    crossfadeKnob.groupTags = { "global", "pitchshifter-advanced" };
    registry->addSlider (&crossfadeKnob);

    spectralPage.setRandomizationContext (map, registry, parameterStore, ids::prefix::pitchShifter);
}

int PitchShifterAdvancedPanel::stripHeight() const
{
    return lookAndFeel != nullptr ? lookAndFeel->scaled (lookAndFeel->smallButtonSize) : 24;
}

void PitchShifterAdvancedPanel::updateSizeForScale()
{
    const auto k = [this] (float v)
    { return lookAndFeel != nullptr ? lookAndFeel->scaled (v) : static_cast<int> (v); };
    const int b = stripHeight();

    // The 350 x 150 base is a minimum. Without a look-and-feel the strip is 24 high, so
    // Signalsmith needs 7 * 5 + 5 * 60 = 335 by 60 + 24 + 15 + 10 + 22 = 131 and still gets 350 x
    // 150.
    int width = k (350.0f), height = juce::jmax (b + k (5.0f) + k (10.0f), k (150.0f));
    if (algorithm == octaver)
    {
        width = juce::jmax (k (60.0f) + 2 * k (5.0f), k (350.0f));
        height = juce::jmax (k (60.0f) + b + 2 * k (5.0f) + k (10.0f), k (150.0f));
    }
    else if (algorithm == signalsmith)
    {
        width = juce::jmax (7 * k (5.0f) + 5 * k (60.0f), k (350.0f));
        height = juce::jmax (k (60.0f) + b + 3 * k (5.0f) + k (10.0f) + k (22.0f), k (150.0f));
    }

    setSize (width, height);
    // setSize() calls resized() only when the size really changes, so both layouts are run
    // explicitly to follow a new scale or algorithm.
    spectralPage.resized();
    resized();
}

void PitchShifterAdvancedPanel::resized()
{
    const auto k = [this] (float v)
    { return lookAndFeel != nullptr ? lookAndFeel->scaled (v) : static_cast<int> (v); };
    const int b = stripHeight();
    // Unscaled this is 5 + 24 + 10 = 39, which places the page below the strip.
    const int top = k (5.0f) + b + k (10.0f);

    strip.setBounds (k (5.0f), 0, strip.getRequiredWidth(), b);
    if (algorithm == octaver)
        crossfadeKnob.setBounds (k (5.0f), top, k (60.0f), k (60.0f));
    else if (algorithm == signalsmith)
        spectralPage.setBounds (pitchshift::SignalsmithPanel::getPreferredBounds (lookAndFeel).withPosition (k (5.0f), top));
}
} // namespace zu::gui
