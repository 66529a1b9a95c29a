#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <tuple>

// Draws every standard control in the theme colours, at the editor's scale, in the embedded typeface.
class zuCustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    zuCustomLookAndFeel();

    void applyTheme();

    juce::Typeface::Ptr getTypeface();
    const juce::Font& getDefaultFont();
    juce::Font getScaledFont (float height);

    void drawDisabledOverlay (juce::Graphics&, juce::Rectangle<int> panelBounds);
    juce::Rectangle<int> getDisabledOverlayArea (juce::Rectangle<int> panelBounds) const;
    const juce::Image& getDitherImage();

    // Pure layout of the tooltip, so that placement can be checked without a display.
    static juce::Rectangle<int> placeTooltip (juce::Point<int> mouse, juce::Point<int> size, juce::Rectangle<int> userArea, float scale);

    // Where drawButtonText puts a text button's label, and in which font.
    struct ButtonTextLayout
    {
        juce::Rectangle<int> area;
        juce::Font font;
    };
    ButtonTextLayout getButtonTextLayout (const juce::TextButton&);

    // Button
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;

    // AlertWindow
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // PopupMenu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight) override;

    // ComboBox
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    // Slider
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    // Where drawRotarySlider puts a knob's ring, in the slider's coordinates: the value and
    // modulation arcs are stroked on it between knobArcStart and knobArcEnd (radians, clockwise from 12
    // o'clock), so a moving arc can be repainted alone.
    struct KnobArc
    {
        juce::Point<float> centre;
        float radius = 0.0f, thickness = 0.0f;
    };
    static constexpr float knobArcStart = -2.34f;
    static constexpr float knobArcEnd = 2.34f;
    KnobArc getKnobArc (juce::Slider&);
    juce::Label* createSliderTextBox (juce::Slider&) override;
    // A slider's name or value on one line of its text box, in a smaller font (down to
    // minimumNameScale of the default) when it is too wide, so that names show whole.
    void drawSliderText (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, juce::Justification);
    static constexpr float minimumNameScale = 0.7f;

    // Label
    void drawLabel (juce::Graphics&, juce::Label&) override;

    // ResizableWindow
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // TooltipWindow
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // GroupComponent
    void drawGroupComponentOutline (juce::Graphics&, int w, int h, const juce::String& text, const juce::Justification&, juce::GroupComponent&) override;

    // CallOutBox
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override { return 0; }
    float getCallOutBoxCornerSize (const juce::CallOutBox&) override { return 0.0f; }

    // Theme copy (without the parameter-art colour, which its view reads from the record).
    juce::Colour backgroundColour, fillColour, sliderTrackColour, buttonTrackColour, randomizableColour, textColour,
        outlineColour, groupTitleBarColour, groupTitleBarTextColour, groupBkgColour, buttonTextColour, lowFillColour,
        highFillColour, graphLineColour, modulationColour, meterBkgColour, disabledOverlayColour;
    float disabledOverlayAlpha = 0.5f;
    bool disabledOverlayDither = false;
    juce::Colour graphBackgroundColour, graphGridColour;
    float graphGridAlpha = 0.3f;
    juce::Colour visualizerLeftColour, visualizerRightColour, visualizerBackgroundColour;
    bool visualizerOutline = true;
    juce::Colour tabBackgroundColour;

    // Layout metrics at scale 1.
    float fontSize = 14.0f;
    float outlineThickness = 1.0f;
    float markThickness = 2.0f;
    float titleBarHeight = 30.0f;
    float smallButtonSize = 22.0f;
    float knobSize = 60.0f;
    float wideKnobWidth = 100.0f;
    float wideKnobHeight = 90.0f;
    float knobCentreOffset = 5.0f;
    juce::PathStrokeType::JointStyle strokeJointStyle = juce::PathStrokeType::mitered;
    juce::PathStrokeType::EndCapStyle strokeEndCapStyle = juce::PathStrokeType::butt;

    float uiScale = 1.0f;
    // Whether modulated knobs keep the layers beneath the modulation arc as an image (a seam for
    // tests, which compare both ways of drawing).
    bool cacheKnobLayers = true;

    // k·s in whole pixels, as every layout number is taken.
    int scaled (float k) const noexcept { return static_cast<int> (k * uiScale); }

    juce::Rectangle<int> getBody (juce::Rectangle<int> bounds) const;
    void drawRandomizableMark (juce::Graphics&, juce::Rectangle<float> outer) const;

private:
    void setColourIds();
    const juce::Path& getFullKnobArc (float radius, float thickness, float pixelScale);
    KnobArc knobArcIn (juce::Rectangle<int> sliderBounds, float textBoxHeight) const;

    // The knob arcs that do not move with the value (track and randomizable ring), stroked once per
    // size around the origin: modulated knobs repaint many times a second.
    using KnobArcKey = std::tuple<float, float, float, int, int>;
    std::map<KnobArcKey, juce::Path> fullKnobArcs;

    // A modulated knob repaints its ring many times a second while only the modulation arc moves:
    // the layers beneath it (track, value arc, randomizable ring) are kept as an image per knob
    // until anything they are drawn from changes. Only for modulated knobs, at whole pixel scales.
    struct KnobLayers
    {
        juce::Component::SafePointer<juce::Slider> slider;
        juce::Image image;
        // Geometry, value angle, flags, colours, stroke styles and mark width, in drawing order:
        // a fixed array, so comparing at every paint allocates nothing.
        using Key = std::array<double, 13>;
        juce::Rectangle<int> device; // where the image goes, in physical pixels of the slider
        Key key {};
    };
    std::map<const juce::Slider*, KnobLayers> knobLayers;

    juce::Typeface::Ptr typeface;
    juce::Font baseFont;
    bool baseFontBuilt = false;
    juce::Font defaultFont;
    float defaultFontHeight = -1.0f;

    juce::Image ditherImage;
    juce::Colour ditherColour;
    float ditherAlpha = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (zuCustomLookAndFeel)
};
