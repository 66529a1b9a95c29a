#pragma once

#include "core/RandomizableStates.h"
#include "modulation/ModulatableRangeControl.h"

class zuCustomLookAndFeel;

namespace zu::gui
{
// Opens the host's context menu for a parameter at a screen position (Alt + left click).
using HostParameterMenuCallback = std::function<void (const juce::String& parameterID, juce::Point<int> screenPosition)>;

// The model and gestures shared by the rotary and the horizontal range control: two values in one
// range, each end bound to its own parameter, with the lock, random value, default, host menu and
// modulation services of the single sliders. Subclasses supply the geometry and the drawing.
class TwoValueSlider : public juce::Component,
                       public modulation::ModulatableRangeControl,
                       private juce::Label::Listener
{
public:
    enum End
    {
        none = 0,
        lowEnd = 1,
        highEnd = 2
    };

    TwoValueSlider();
    ~TwoValueSlider() override;

    void setRange (double minimum, double maximum, double interval, double skewFactor);
    void setMinValue (double value, bool notify);
    void setMaxValue (double value, bool notify);
    void setValues (double low, double high, bool notify);

    double getMinValue() const noexcept { return minValue; }
    double getMaxValue() const noexcept { return maxValue; }
    double getRangeMinimum() const noexcept { return rangeMinimum; }
    double getRangeMaximum() const noexcept { return rangeMaximum; }
    double getInterval() const noexcept { return interval; }
    double getSkewFactor() const noexcept { return skewFactor; }
    const juce::String& getDisplayName() const noexcept { return displayName; }
    int getDragTarget() const noexcept { return dragTarget; }

    // Proportion 0..1 along the control of a value (with the skew), and its inverse (clamped).
    double proportionOfValue (double value) const;
    double valueOfProportion (double proportion) const;
    // Clamped into the range and, on a stepped control, on the nearest step.
    double snapValue (double value) const;

    void setLowModulationDisplay (bool active, float normalisedValue) override;
    void setHighModulationDisplay (bool active, float normalisedValue) override;
    bool isLowModulationActive() const noexcept { return lowModulationActive; }
    bool isHighModulationActive() const noexcept { return highModulationActive; }
    float getLowModulationValue() const noexcept { return lowModulationValue; }
    float getHighModulationValue() const noexcept { return highModulationValue; }

    void refreshRandomizableProperty();

    // What the randomization registry drives: a random pair (as Shift + right click does), the
    // defaults (as a double-click does), and whether the lock map leaves the control unlocked.
    void setRandomValues (juce::Random& random);
    void resetToDefaults();
    bool isRandomizableByLock() const;

    // The end nearer a local position; a tie goes to the high end.
    End endNearestTo (juce::Point<float> position) const;
    // The text the value row shows now (values while hovered or dragged, else the name).
    juce::String getValueRowText() const;
    juce::Rectangle<int> getValueRowBounds() const;
    juce::Label& getMinValueLabel() noexcept { return minValueLabel; }
    juce::Label& getMaxValueLabel() noexcept { return maxValueLabel; }

    // Stores the name shown in the value row; the component's own name stays unchanged.
    void setName (const juce::String& newName) override;

    juce::Component& getModulationComponent() override { return *this; }
    juce::String getLowParameterID() const override { return lowParameterID; }
    juce::String getHighParameterID() const override { return highParameterID; }
    void setModulationEditorRequest (modulation::ModulatableControl::EditorRequest request) override { onOpenModulationEditor = std::move (request); }
    void setModulationToggleRequest (modulation::ModulatableControl::ToggleRequest request) override { onToggleModulation = std::move (request); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    std::function<void()> onValueChange;
    // Around a drag of one end (getDragTarget() tells which), like juce::Slider's.
    std::function<void()> onDragStart, onDragEnd;
    juce::String textValueSuffix;
    int numDecimalPlaces = 1;
    bool colourOuterSegments = false;
    juce::String randomizationKey;
    juce::StringArray groupTags;
    RandomizableStateMap* stateMap = nullptr;
    juce::String lowParameterID, highParameterID;
    modulation::ModulatableControl::EditorRequest onOpenModulationEditor;
    modulation::ModulatableControl::ToggleRequest onToggleModulation;
    HostParameterMenuCallback hostParameterMenuCallback;
    double defaultMinValue = 0.0, defaultMaxValue = 1.0;

protected:
    // One drag step: the value the movement takes the end to (before snapping) and the movement
    // that decides whether a slow drag on a stepped control still moves one step.
    struct DragStep
    {
        double value = 0.0;
        double movement = 0.0;
    };

    virtual juce::Point<float> getEndPoint (double value) const = 0;
    virtual DragStep dragStep (double current, juce::Point<float> delta, const juce::ModifierKeys& mods) const = 0;
    virtual void paintControl (juce::Graphics&, zuCustomLookAndFeel&) = 0;
    virtual juce::String formatValue (double value) const;
    // A value with a fixed number of decimals (rounded to a whole number for none).
    static juce::String fixedText (double value, int decimals);

    // The program's look-and-feel, or null while another one is in effect.
    zuCustomLookAndFeel* getCustomLookAndFeel() const;
    float getScale() const;
    // k·s in whole pixels.
    int scaled (float k) const;
    bool isRandomizableShown() const;
    bool showsValues() const noexcept { return hovering || dragTarget != none; }

private:
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    void setupLabel (juce::Label&);
    void refreshLabelLook();
    void openLabel (juce::Label&, double value);
    // The chosen end's parameter ID, falling back from an unbound low end to a bound high end.
    juce::String parameterIDForCallback (juce::Point<float> position, End& end) const;
    void applyValues (double low, double high, bool notify);
    // Stores one end's modulation display and repaints only on a change.
    void showModulation (bool& shownActive, float& shownValue, bool active, float normalisedValue);

    double minValue = 0.0;
    double maxValue = 1.0;
    double rangeMinimum = 0.0;
    double rangeMaximum = 1.0;
    double interval = 0.0;
    double skewFactor = 1.0;
    juce::String displayName;
    juce::Label minValueLabel, maxValueLabel;
    bool lowModulationActive = false, highModulationActive = false;
    float lowModulationValue = 0.0f, highModulationValue = 0.0f;
    int dragTarget = none;
    juce::Point<float> lastDragPosition;
    bool hovering = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoValueSlider)
};
} // namespace zu::gui
