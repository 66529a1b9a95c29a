/*
 * Shows one editable colour as a row with a label, a swatch and buttons to randomise, restore,
 * invert or pick it. Every change, whether from a button, the screen picker or the selector opened
 * by the swatch, goes through setAndReport, which stores it, redraws the swatch and tells the
 * owner. A right click toggles the randomizable flag, which shifts the layout and draws a corner
 * mark. Pickers can outlive the row, so their callbacks hold weak pointers, and the destructor
 * cuts the remaining ties.
 */
#include "gui/theme/ColourRow.h"

#include "gui/theme/ScreenColourPicker.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    void clearLookAndFeelRecursively (juce::Component& component)
    {
        component.setLookAndFeel (nullptr);
        for (auto* child : component.getChildren())
            clearLookAndFeelRecursively (*child);
    }
} // namespace

ColourRow::ColourRow (const juce::String& rowName, juce::Colour initial, juce::Colour labelTextColour, zuCustomLookAndFeel* lf)
    : colour (initial), initialColour (initial), launchPicker (launchScreenColourPicker), name (rowName), lookAndFeel (lf)
{
    randomButton.onClick = [this]
    {
        // nextInt (256) yields 0 to 255, the full channel range. The three-channel constructor
        // makes the result opaque, whatever alpha the row had before.
        setAndReport (juce::Colour (static_cast<juce::uint8> (random->nextInt (256)),
                                    static_cast<juce::uint8> (random->nextInt (256)),
                                    static_cast<juce::uint8> (random->nextInt (256))));
    };
    initialButton.onClick = [this]
    { setAndReport (initialColour); };
    invertButton.onClick = [this]
    {
        // Mirrors each channel and keeps alpha: (10, 200, 255) becomes (245, 55, 0), and a second
        // click restores the first colour.
        setAndReport (juce::Colour (static_cast<juce::uint8> (255 - colour.getRed()),
                                    static_cast<juce::uint8> (255 - colour.getGreen()),
                                    static_cast<juce::uint8> (255 - colour.getBlue()),
                                    colour.getAlpha()));
    };

    label.setText (name, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, labelTextColour);
    // Clicks on the label belong to the row (the right-click flag toggle).
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    swatch.onClick = [this]
    { openSelector(); };
    // The swatch takes its own clicks, so the row listens to it as well; a right click there then
    // reaches the row's mouseDown.
    swatch.addMouseListener (this, false);
    updateSwatch();

    pickButton.onClick = [this]
    {
        // The pick may arrive after the row has been deleted, so the callback checks a weak
        // pointer first.
        launchPicker ([safeThis = juce::Component::SafePointer<ColourRow> (this)] (juce::Colour picked)
                      {
            if (safeThis != nullptr)
                safeThis->setAndReport (picked); });
    };

    for (auto* button : buttons)
        addAndMakeVisible (button);
}

ColourRow::~ColourRow()
{
    swatch.removeMouseListener (this);
    if (auto* box = callOut.getComponent())
    {
        // The box belongs to the modal manager, which deletes it on the next message-loop turn: cut
        // everything in it that points back at the row or the editor's look-and-feel now.
        clearLookAndFeelRecursively (*box);
        // Only the plain ColourSelector registers the row's listener member, which dies with the
        // row. ColourSelectorPanel reports through a weak pointer and needs no unhooking here.
        for (auto* child : box->getChildren())
            if (auto* selector = dynamic_cast<juce::ColourSelector*> (child))
                selector->removeChangeListener (&colourChangeListener);
        if (box->isOnDesktop())
            box->removeFromDesktop();
        box->setVisible (false);
        box->exitModalState (0);
        callOut = nullptr;
    }
}

void ColourRow::setAndReport (juce::Colour newColour)
{
    // Stored and shown before the callback runs, so an owner that looks at the row from
    // onColourChanged sees the new colour. Setting the same colour again still reports.
    colour = newColour;
    updateSwatch();
    if (onColourChanged)
        onColourChanged (colour);
}

void ColourRow::updateSwatch()
{
    swatch.setColour (juce::TextButton::buttonColourId, colour);
    // The strongest channel decides the text colour: 128 / 255 is just above 0.5 and gives black
    // text, 127 / 255 gives white. Pure blue therefore counts as bright.
    const auto brightness = static_cast<float> (juce::jmax (colour.getRed(), colour.getGreen(), colour.getBlue())) / 255.0f;
    swatch.setColour (juce::TextButton::textColourOffId, brightness > 0.5f ? juce::Colours::black : juce::Colours::white);
    // Passing false leaves alpha out of the hex text.
    swatch.setButtonText (colour.toDisplayString (false));
}

int ColourRow::markThickness() const
{
    // Truncates to whole pixels but never below 1, so a product of 2.7 gives 2. Callers must check
    // lookAndFeel for null first.
    return juce::jmax (1, static_cast<int> (lookAndFeel->uiScale * lookAndFeel->markThickness));
}

void ColourRow::resized()
{
    auto area = getLocalBounds();
    const int h = getHeight();
    // The three buttons and their gaps use (h - 2) + 2 + (h - 2) + 2 + (h + 12) + 2 = 3h + 14
    // pixels, or 86 at a height of 24. paintOverChildren starts its mark at the same x, so change
    // both together.
    randomButton.setBounds (area.removeFromLeft (h - 2).reduced (1));
    area.removeFromLeft (2);
    initialButton.setBounds (area.removeFromLeft (h - 2).reduced (1));
    area.removeFromLeft (2);
    invertButton.setBounds (area.removeFromLeft (h + 12).reduced (1));
    area.removeFromLeft (2);

    if (randomizable && lookAndFeel != nullptr)
    {
        // The extra pixel makes up for the fraction markThickness drops: a mark drawn 2.7 thick
        // still fits inside an inset of 3.
        const int inset = markThickness() + 1;
        area.removeFromTop (inset);
        area.removeFromLeft (inset);
    }

    label.setBounds (area.removeFromLeft (juce::jmin (120, area.getWidth())));
    pickButton.setBounds (area.removeFromRight (h + 12).reduced (2));
    swatch.setBounds (area.reduced (2));
}

void ColourRow::paintOverChildren (juce::Graphics& g)
{
    if (! randomizable || lookAndFeel == nullptr)
        return;

    const auto t = juce::jmax (1.0f, lookAndFeel->uiScale * lookAndFeel->markThickness);
    const auto h = static_cast<float> (getHeight());
    // Left edge of the mark, just past the three buttons as resized places them. The two bars run
    // along the top and down the left side of the remaining area.
    const auto f = 3.0f * h + 14.0f;
    g.setColour (lookAndFeel->randomizableColour);
    g.fillRect (f, 0.0f, static_cast<float> (getWidth()) - f, t);
    g.fillRect (f, 0.0f, t, h);
}

void ColourRow::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        return;

    randomizable = ! randomizable;
    // The row's size has not changed, so JUCE would not call this by itself; the inset for the
    // mark depends on the flag just flipped.
    resized();
    repaint();
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void ColourRow::openSelector()
{
    std::unique_ptr<juce::Component> content;
    if (lookAndFeel != nullptr)
    {
        auto panel = std::make_unique<ColourSelectorPanel> (name, colour, lookAndFeel);
        panel->onColourChanged = [safeThis = juce::Component::SafePointer<ColourRow> (this)] (juce::Colour chosen)
        {
            if (safeThis != nullptr)
                safeThis->setAndReport (chosen);
        };
        content = std::move (panel);
    }
    else
    {
        auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop
                                                                    | juce::ColourSelector::showSliders
                                                                    | juce::ColourSelector::showColourspace,
                                                                4,
                                                                7);
        // Set silently and before the listener is added, so opening the selector does not report a
        // colour change.
        selector->setCurrentColour (colour, juce::dontSendNotification);
        selector->setSize (300, 400);
        selector->addChangeListener (&colourChangeListener);
        content = std::move (selector);
    }

    auto* topLevel = getTopLevelComponent();
    // The box becomes a child of the top-level component, so the swatch's area has to be given in
    // that component's coordinates.
    const auto target = topLevel->getLocalArea (&swatch, swatch.getLocalBounds());
    // The box takes ownership of the content; the row keeps just a reference to the box, for its
    // destructor to detach.
    callOut = &juce::CallOutBox::launchAsynchronously (std::move (content), target, topLevel);
}

void ColourRow::ColourChangeListener::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (auto* selector = dynamic_cast<juce::ColourSelector*> (source))
        row.setAndReport (selector->getCurrentColour());
}
} // namespace zu::gui
