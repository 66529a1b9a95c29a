/*
 * Builds the controls for one FlowSettings object and lays them out in two columns. Each slider,
 * combo and toggle writes its value into the settings field it was made for, then runs the change
 * callback. The constructor creates the rows, and resized() places them by key, so a new row needs
 * both a call in the constructor and a step in resized(). The mode and pivot combos also show or
 * hide dependent rows.
 */
#include "gui/visual/FlowSettingsPanel.h"

#include "gui/widgets/zuComboBox.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    // Layout in fixed pixels: the window does not follow the editor's scale.
    constexpr int flowMargin = 10;
    constexpr int rowHeight = 22;
    constexpr int labelWidth = 85;
    constexpr int sliderGap = 3;
    constexpr int columnGap = 20;
    constexpr int maxToggleWidth = 30;
    constexpr int maxModeComboWidth = 200;

    const juce::String snappingTooltip = "Disable 8-direction snapping for smooth curved lines";

    // Returns a setter that turns a control's double into the field's own type: a bool is true
    // above 0.5, an integer is rounded (2.6 gives 3) and anything else is cast. The bool test has
    // to come first, because bool also counts as an integral type.
    template <typename Field>
    std::function<void (double)> writeTo (Field& field)
    {
        // The setter keeps a reference to the field, not a copy, so the settings object must
        // outlive the control that holds it.
        return [&field] (double v)
        {
            if constexpr (std::is_same_v<Field, bool>)
                field = v > 0.5;
            else if constexpr (std::is_integral_v<Field>)
                field = juce::roundToInt (v);
            else
                field = static_cast<Field> (v);
        };
    }
} // namespace

FlowSettingsPanel::FlowSettingsPanel (FlowSettings* s, std::function<void()> changed, zuCustomLookAndFeel* lf)
    : settings (s), onChange (std::move (changed)), lookAndFeel (lf)
{
    setLookAndFeel (lookAndFeel);
    auto& fs = *settings;

    titleLabel.setText ("Flow Settings", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, lookAndFeel->textColour);
    addAndMakeVisible (titleLabel);
    statusLabel.setFont (juce::Font (12.0f));
    statusLabel.setJustificationType (juce::Justification::centredRight);
    statusLabel.setColour (juce::Label::textColourId, lookAndFeel->fillColour);
    addAndMakeVisible (statusLabel);
    refreshStatus();

    // resized() places this row above the columns through the pointer, which stays valid while
    // more rows are added because the list holds each Row by unique_ptr. The extra step runs after
    // the write, so it sees the new mode.
    modeRow = &addCombo ("mode", "Mode:", { "Flow Lines", "Isolines (Contours)" }, fs.mode, "Visualization mode: Flow Lines or Isolines (contour lines)", writeTo (fs.mode), [this]
                         { applyModeVisibility(); });

    // Line count has its own setter because the status text must follow it. Capturing fs by
    // reference binds to the settings object it names, so the lambda still works after the
    // constructor returns.
    addSlider ("lineCount", "Lines", 0, 999, 1, fs.lineCount, [this, &fs] (double v)
               { fs.lineCount = juce::roundToInt (v); refreshStatus(); });
    // The keys of the pairs from steps to drift must end in Min and Max, because resized() builds
    // them from a stem: steps gives stepsMin and stepsMax.
    addSlider ("stepsMin", "Steps Min", 0, 999, 1, fs.stepsMin, writeTo (fs.stepsMin));
    addSlider ("stepsMax", "Steps Max", 0, 999, 1, fs.stepsMax, writeTo (fs.stepsMax));
    addSlider ("opacityMin", "Opacity Min", 0, 1, 0.01, fs.opacityMin, writeTo (fs.opacityMin));
    addSlider ("opacityMax", "Opacity Max", 0, 1, 0.01, fs.opacityMax, writeTo (fs.opacityMax));
    addSlider ("widthMin", "Width Min", 0, 5, 0.1, fs.widthMin, writeTo (fs.widthMin));
    addSlider ("widthMax", "Width Max", 0, 5, 0.1, fs.widthMax, writeTo (fs.widthMax));
    addSlider ("markerSizeMin", "Marker Min", 0, 6, 0.1, fs.markerSizeMin, writeTo (fs.markerSizeMin), Shown::flowLinesOnly);
    addSlider ("markerSizeMax", "Marker Max", 0, 6, 0.1, fs.markerSizeMax, writeTo (fs.markerSizeMax), Shown::flowLinesOnly);
    addSlider ("octavesMin", "Octaves Min", 1, 9, 1, fs.octavesMin, writeTo (fs.octavesMin));
    addSlider ("octavesMax", "Octaves Max", 1, 9, 1, fs.octavesMax, writeTo (fs.octavesMax));
    addSlider ("driftMin", "Drift Min", 0, 9, 0.1, fs.driftMin, writeTo (fs.driftMin));
    addSlider ("driftMax", "Drift Max", 0, 9, 0.1, fs.driftMax, writeTo (fs.driftMax));
    // The stored number is the item's position, so the order of the texts must match the field's
    // numbering: None is 0, Filled Circle 1 and Random 8. An item inserted in the middle would
    // shift the meaning of the values after it.
    addCombo ("markerType", "Marker Type:", { "None", "Filled Circle", "Circle Outline", "Filled Square", "Square Outline", "Filled Diamond", "Diamond Outline", "Diamond with Dot", "Random" }, fs.markerType, "Shape of markers drawn along flow lines", writeTo (fs.markerType), {}, Shown::flowLinesOnly);
    addSlider ("markerOnlyChance", "Marker Only", 0, 1, 0.01, fs.markerOnlyChance, writeTo (fs.markerOnlyChance), Shown::flowLinesOnly);
    addHeader ("Line Curviness:");
    addSlider ("curvinessMin", "Curviness Min", 0, 3, 0.01, fs.curvinessMin, writeTo (fs.curvinessMin));
    addSlider ("curvinessMax", "Curviness Max", 0, 3, 0.01, fs.curvinessMax, writeTo (fs.curvinessMax));
    addHeader ("Flowline Settings:", Shown::flowLinesOnly);
    addToggle ("disableSnapping", "Disable Snapping:", fs.disableSnapping, snappingTooltip, writeTo (fs.disableSnapping), Shown::flowLinesOnly);
    addHeader ("Isoline Settings:", Shown::isolinesOnly);
    addToggle ("smoothDisableSnapping", "Disable Snapping:", fs.smoothDisableSnapping, snappingTooltip, writeTo (fs.smoothDisableSnapping), Shown::isolinesOnly);
    addSlider ("smoothing", "Smoothing", 0, 1, 0.01, fs.smoothing, writeTo (fs.smoothing), Shown::isolinesOnly);
    addHeader ("Starting & Trace:");
    addCombo ("startZone", "Start Zone:", { "Outside (perimeter)", "Inside (random)" }, fs.startZone, "Where flow lines originate: from the perimeter or random interior points", writeTo (fs.startZone));
    addCombo ("traceDirection", "Trace Dir:", { "Forward", "Backward", "Both" }, fs.traceDirection, "Direction to trace flow lines through the noise field", writeTo (fs.traceDirection));
    addSlider ("margin", "Margin", 0, 500, 1, fs.margin, writeTo (fs.margin));
    addSlider ("randomness", "Randomness", 0, 1, 0.01, fs.randomness, writeTo (fs.randomness));

    addHeader ("Parameter Influence:");
    addSlider ("positionInfluence", "Position", 0, 2, 0.05, fs.positionInfluence, writeTo (fs.positionInfluence));
    addSlider ("rotationInfluence", "Rotation", 0, 2, 0.05, fs.rotationInfluence, writeTo (fs.rotationInfluence));
    addSlider ("scaleInfluence", "Scale", 0, 2, 0.05, fs.scaleInfluence, writeTo (fs.scaleInfluence));
    addSlider ("seedPositionInfluence", "Seed Pos", 0, 2, 0.05, fs.seedPositionInfluence, writeTo (fs.seedPositionInfluence));
    addSlider ("timeOffset", "Time Offset", -1, 1, 0.01, fs.timeOffset, writeTo (fs.timeOffset));
    addHeader ("Base Offsets:");
    addSlider ("offsetX", "Offset X", -1000, 1000, 1, fs.offsetX, writeTo (fs.offsetX));
    addSlider ("offsetY", "Offset Y", -1000, 1000, 1, fs.offsetY, writeTo (fs.offsetY));
    addSlider ("rotationDegrees", "Rotation", -180, 180, 1, fs.rotationDegrees, writeTo (fs.rotationDegrees));
    addSlider ("scale", "Scale", 0.1, 9, 0.05, fs.scale, writeTo (fs.scale));
    addHeader ("Rotation Pivot:");
    addCombo ("pivotMode", "Pivot Mode:", { "Origin (0,0)", "Bounds Center", "Custom X/Y", "Random (Bounds)", "Random (Screen)" }, fs.pivotMode, "Pivot point for rotation and scale transformations", writeTo (fs.pivotMode), [this]
              { applyPivotVisibility(); });
    addSlider ("pivotX", "Pivot X", -2000, 2000, 1, fs.pivotX, writeTo (fs.pivotX), Shown::customPivotOnly);
    addSlider ("pivotY", "Pivot Y", -2000, 2000, 1, fs.pivotY, writeTo (fs.pivotY), Shown::customPivotOnly);
    addCombo ("noiseVisualisation", "Noise Visualization:", { "None", "Direction Field", "Grayscale", "Color-Coded" }, fs.noiseVisualisation, "Debug visualization of the underlying noise field", writeTo (fs.noiseVisualisation));
    addCombo ("noiseAlgorithm", "Noise Algorithm:", { "Permutation (Fast)", "Hash (Structured)", "Simplex (Smooth)", "Ridged (Mountains)", "Turbulent (Chaotic)", "Cellular (Organic)", "Blocky (Digital)", "Spiral (Pattern)" }, fs.noiseAlgorithm, "Noise algorithm used to generate the flow field", writeTo (fs.noiseAlgorithm));

    // applyModeVisibility() calls resized(), which looks rows up by key, so it must follow the
    // creation of all rows. The panel has no size yet at that point; setSize() then lays it out at
    // 640 by 920.
    applyPivotVisibility();
    applyModeVisibility();
    setSize (panelWidth, panelHeight);
}

// JUCE asserts when a look-and-feel is destroyed while a component still refers to it, so the link
// is dropped here.
FlowSettingsPanel::~FlowSettingsPanel() { setLookAndFeel (nullptr); }

// Creates the row with its label and leaves the control null for the caller to fill in. The
// returned reference stays valid as the list grows, because only the owning pointers move.
FlowSettingsPanel::Row& FlowSettingsPanel::addRow (const juce::String& key, Kind kind, Shown shown, const juce::String& labelText)
{
    auto row = std::make_unique<Row>();
    row->key = key;
    row->kind = kind;
    row->shown = shown;
    row->label = std::make_unique<juce::Label> (juce::String(), labelText);
    row->label->setColour (juce::Label::textColourId, lookAndFeel->textColour);
    if (kind == Kind::header)
        row->label->setFont (juce::Font (14.0f, juce::Font::bold));
    addAndMakeVisible (*row->label);
    rows.push_back (std::move (row));
    return *rows.back();
}

FlowSettingsPanel::Row& FlowSettingsPanel::addSlider (const juce::String& key, const juce::String& name, double low, double high, double interval, double value, Setter write, Shown shown)
{
    auto& row = addRow (key, Kind::slider, shown, name + ":");
    auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
    // The range is set before the value because setValue() limits the value to the range in force.
    // A stored value outside it is shown limited but stays as it is in the settings: a lineCount
    // of 1200 shows 999 until the slider is moved.
    slider->setRange (low, high, interval);
    slider->setValue (value, juce::dontSendNotification);
    for (const auto id : { juce::Slider::textBoxTextColourId, juce::Slider::textBoxBackgroundColourId, juce::Slider::textBoxOutlineColourId })
        slider->setColour (id, juce::Colours::transparentBlack);
    slider->setColour (juce::Slider::textBoxHighlightColourId, lookAndFeel->fillColour.withAlpha (0.3f));
    // The raw pointer cannot outlive its slider, because the lambda is stored in that slider. The
    // field is written before the callback runs, so the callback finds the new value in the
    // settings.
    slider->onValueChange = [this, s = slider.get(), write = std::move (write)]
    {
        write (s->getValue());
        if (onChange)
            onChange();
    };
    addAndMakeVisible (*slider);
    row.control = std::move (slider);
    return row;
}

FlowSettingsPanel::Row& FlowSettingsPanel::addCombo (const juce::String& key, const juce::String& labelText, const juce::StringArray& items, int value, const juce::String& tooltip, Setter write, std::function<void()> extra, Shown shown)
{
    auto& row = addRow (key, Kind::combo, shown, labelText);
    auto combo = std::make_unique<zuComboBox>();
    // A JUCE combo box uses id 0 for no selection, so ids start at 1 and sit one above the stored
    // value: markerType 8 is selected as id 9 and written back as 8.
    combo->addItemList (items, 1);
    combo->setSelectedId (value + 1, juce::dontSendNotification);
    combo->setTooltip (tooltip);
    // The write comes first, so that the extra step and the change callback both work from the new
    // setting. The onChange tested inside is the panel's own, not the combo's.
    combo->onChange = [this, c = combo.get(), write = std::move (write), extra = std::move (extra)]
    {
        write (c->getSelectedId() - 1);
        if (extra)
            extra();
        if (onChange)
            onChange();
    };
    addAndMakeVisible (*combo);
    row.control = std::move (combo);
    return row;
}

FlowSettingsPanel::Row& FlowSettingsPanel::addToggle (const juce::String& key, const juce::String& labelText, bool value, const juce::String& tooltip, Setter write, Shown shown)
{
    auto& row = addRow (key, Kind::toggle, shown, labelText);
    auto toggle = std::make_unique<juce::ToggleButton>();
    toggle->setToggleState (value, juce::dontSendNotification);
    toggle->setTooltip (tooltip);
    toggle->onClick = [this, t = toggle.get(), write = std::move (write)]
    {
        // The setter takes a double, so the state is passed as 1 or 0, either side of the 0.5
        // threshold in writeTo().
        write (t->getToggleState() ? 1.0 : 0.0);
        if (onChange)
            onChange();
    };
    addAndMakeVisible (*toggle);
    row.control = std::move (toggle);
    return row;
}

// The text serves as key and label alike, so resized() must spell it exactly, colon included.
FlowSettingsPanel::Row& FlowSettingsPanel::addHeader (const juce::String& text, Shown shown)
{
    return addRow (text, Kind::header, shown, text);
}

FlowSettingsPanel::Row* FlowSettingsPanel::findRow (const juce::String& key)
{
    for (auto& row : rows)
        if (row->key == key)
            return row.get();
    return nullptr;
}

bool FlowSettingsPanel::isRowVisible (const Row& row) const
{
    switch (row.shown)
    {
        case Shown::flowLinesOnly:
            return settings->mode == 0;
        case Shown::isolinesOnly:
            return settings->mode == 1;
        case Shown::customPivotOnly:
            return settings->pivotMode == 2;
        case Shown::always:
            break;
    }
    return true;
}

void FlowSettingsPanel::applyModeVisibility()
{
    for (auto& row : rows)
        if (row->shown == Shown::flowLinesOnly || row->shown == Shown::isolinesOnly)
        {
            const auto visible = isRowVisible (*row);
            row->label->setVisible (visible);
            // Headers are among the mode-dependent rows and have no control.
            if (row->control != nullptr)
                row->control->setVisible (visible);
        }
    // The size has not changed, so JUCE would not call this by itself; it is needed because rows
    // take different places in each mode.
    resized();
}

// The rows matched here are the two pivot sliders, so control is set without a test. No new layout
// is needed, as layoutColumn() reserves their space even when hidden.
void FlowSettingsPanel::applyPivotVisibility()
{
    for (auto& row : rows)
        if (row->shown == Shown::customPivotOnly)
        {
            const auto visible = isRowVisible (*row);
            row->label->setVisible (visible);
            row->control->setVisible (visible);
        }
}

void FlowSettingsPanel::refreshStatus()
{
    statusLabel.setText ("Rendering: " + juce::String (std::min (settings->lineCount, 10000)) + " lines", juce::dontSendNotification);
}

void FlowSettingsPanel::paint (juce::Graphics& g) { g.fillAll (lookAndFeel->backgroundColour); }

// Steps are row keys or gaps ("3", "6", and "22" for an empty row). A hidden slider row takes no
// space, unless it is one of the pivot rows, whose place is kept; other rows always keep theirs.
void FlowSettingsPanel::layoutColumn (const std::vector<juce::String>& steps, juce::Rectangle<int> column)
{
    auto y = column.getY();
    for (const auto& step : steps)
    {
        // A step of digits alone is a gap in pixels, so a row key must not consist of digits only.
        if (step.containsOnly ("0123456789"))
        {
            y += step.getIntValue();
            continue;
        }
        auto* row = findRow (step);
        jassert (row != nullptr);
        // A skipped row keeps its old bounds and relies on being invisible. In isoline mode three
        // marker sliders are skipped here, which frees 75 pixels; the marker type combo is hidden
        // too but keeps its 22.
        if (row->kind == Kind::slider && ! isRowVisible (*row) && row->shown != Shown::customPivotOnly)
            continue;
        const juce::Rectangle<int> line (column.getX(), y, column.getWidth(), rowHeight);
        if (row->kind == Kind::header)
            row->label->setBounds (line);
        else
        {
            row->label->setBounds (line.withWidth (labelWidth));
            auto controlArea = line.withTrimmedLeft (labelWidth);
            if (row->kind == Kind::toggle)
                controlArea = controlArea.withWidth (std::min (maxToggleWidth, controlArea.getWidth()));
            row->control->setBounds (controlArea);
        }
        // A slider advances by 22 + 3 = 25 pixels and other rows by 22, so the step lists add the
        // gaps that those need.
        y += rowHeight + (row->kind == Kind::slider ? sliderGap : 0);
    }
}

void FlowSettingsPanel::resized()
{
    auto area = getLocalBounds().reduced (flowMargin);
    auto top = area.removeFromTop (26);
    titleLabel.setBounds (top.removeFromLeft (200));
    statusLabel.setBounds (top);
    area.removeFromTop (3);
    auto modeLine = area.removeFromTop (rowHeight);
    modeRow->label->setBounds (modeLine.removeFromLeft (labelWidth));
    modeRow->control->setBounds (modeLine.withWidth (std::min (maxModeComboWidth, modeLine.getWidth())));
    area.removeFromTop (6);

    // At the panel's width of 640 the margins leave 620, which gives (620 - 20) / 2 = 300 for each
    // column, starting at x 10 and x 330.
    const auto leftWidth = (area.getWidth() - columnGap) / 2;
    const auto leftColumn = area.withWidth (leftWidth);
    const auto rightColumn = area.withTrimmedLeft (leftWidth + columnGap);

    std::vector<juce::String> left { "lineCount" };
    for (const auto* pair : { "steps", "opacity", "width", "markerSize", "octaves", "drift" })
        left.insert (left.end(), { "3", juce::String (pair) + "Min", juce::String (pair) + "Max" });
    left.insert (left.end(), { "6", "markerType", "3", "markerOnlyChance", "6", "Line Curviness:", "3", "curvinessMin", "curvinessMax" });
    // Only one mode's group is listed; the rows left out are hidden by applyModeVisibility(). The
    // isoline group takes 103 pixels and the flow line group 53, so with the 75 freed by the
    // marker sliders, the rows that follow sit 25 pixels higher in isoline mode.
    if (settings->mode == 1)
        left.insert (left.end(), { "6", "Isoline Settings:", "3", "smoothDisableSnapping", "3", "smoothing", "22" });
    else
        left.insert (left.end(), { "6", "Flowline Settings:", "3", "disableSnapping" });
    left.insert (left.end(), { "6", "Starting & Trace:", "3", "startZone", "3", "traceDirection", "3", "margin", "randomness" });
    layoutColumn (left, leftColumn);

    // pivotX and pivotY hold their 50 pixels in every pivot mode, so the noise combos below do not
    // move when it changes.
    layoutColumn ({ "Parameter Influence:", "3", "positionInfluence", "rotationInfluence", "scaleInfluence", "seedPositionInfluence", "timeOffset", "6", "Base Offsets:", "3", "offsetX", "offsetY", "rotationDegrees", "scale", "6", "Rotation Pivot:", "3", "pivotMode", "3", "pivotX", "pivotY", "6", "noiseVisualisation", "3", "noiseAlgorithm" },
                  rightColumn);
}
} // namespace zu::gui
