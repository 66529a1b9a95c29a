/*
 * Edits the shared theme record in place through a scrolling list of rows and a bar of eight
 * buttons. A row or toggle writes its member of the record and calls applyThemeChange, which
 * updates the look at once and holds back the costlier callbacks with a timer. Actions that change
 * many values work the other way: they alter the record, bring the controls in step without
 * notification, then call applyThemeChange once. File choices and questions go through the desktop
 * services, whose answers may come after the editor has closed.
 */
#include "gui/theme/ThemeEditorComponent.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    using ColourMember = juce::Colour ThemeColours::*;

    // Ties a caption to the theme member it edits and to the row's top within content. Tops
    // advance by 28, counting the rows in the gaps: 425 is followed by the slider at 453 and the
    // next colour at 481. A new row therefore means moving everything below it.
    struct ColourRowSpec
    {
        const char* label;
        ColourMember member;
        int y;
    };

    // The list top to bottom; the two slider rows and the outline toggle sit in the gaps (453, 593, 705).
    const ColourRowSpec colourRowSpecs[] = {
        { "Background", &ThemeColours::backgroundColour, 5 },
        { "Fill (Accent)", &ThemeColours::fillColour, 33 },
        { "Slider Track", &ThemeColours::sliderTrackColour, 61 },
        { "Button Track", &ThemeColours::buttonTrackColour, 89 },
        { "Randomizable", &ThemeColours::randomizableColour, 117 },
        { "Text", &ThemeColours::textColour, 145 },
        { "Outline", &ThemeColours::outlineColour, 173 },
        { "Group Title Bar", &ThemeColours::groupTitleBarColour, 201 },
        { "Group Title Text", &ThemeColours::groupTitleBarTextColour, 229 },
        { "Group Background", &ThemeColours::groupBkgColour, 257 },
        { "Button Text", &ThemeColours::buttonTextColour, 285 },
        { "Low Fill", &ThemeColours::lowFillColour, 313 },
        { "High Fill", &ThemeColours::highFillColour, 341 },
        { "Modulation", &ThemeColours::modulationColour, 369 },
        { "Meter Bkg", &ThemeColours::meterBkgColour, 397 },
        { "Disabled Overlay", &ThemeColours::disabledOverlayColour, 425 },
        { "Parameter Art", &ThemeColours::parameterArtColour, 481 },
        { "Graph Background", &ThemeColours::graphBackgroundColour, 509 },
        { "Graph Line", &ThemeColours::graphLineColour, 537 },
        { "Graph Grid", &ThemeColours::graphGridColour, 565 },
        { "Visualizer Left", &ThemeColours::visualizerLeftColour, 621 },
        { "Visualizer Right", &ThemeColours::visualizerRightColour, 649 },
        { "Visualizer Bkg", &ThemeColours::visualizerBackgroundColour, 677 },
        { "Tab Background", &ThemeColours::tabBackgroundColour, 733 },
    };
    // The dither toggle shares the first slider's line, so its width is taken off that slider in
    // resized().
    constexpr int disabledAlphaY = 453, gridAlphaY = 593, outlineToggleY = 705, ditherToggleWidth = 40;

    // "Rnd" draws in the record's member order, where the graph line comes before the modulation colour.
    const ColourMember randomizeOrder[] = {
        &ThemeColours::backgroundColour,
        &ThemeColours::fillColour,
        &ThemeColours::sliderTrackColour,
        &ThemeColours::buttonTrackColour,
        &ThemeColours::randomizableColour,
        &ThemeColours::textColour,
        &ThemeColours::outlineColour,
        &ThemeColours::groupTitleBarColour,
        &ThemeColours::groupTitleBarTextColour,
        &ThemeColours::groupBkgColour,
        &ThemeColours::buttonTextColour,
        &ThemeColours::lowFillColour,
        &ThemeColours::highFillColour,
        &ThemeColours::graphLineColour,
        &ThemeColours::modulationColour,
        &ThemeColours::meterBkgColour,
        &ThemeColours::disabledOverlayColour,
        &ThemeColours::parameterArtColour,
        &ThemeColours::graphBackgroundColour,
        &ThemeColours::graphGridColour,
        &ThemeColours::visualizerLeftColour,
        &ThemeColours::visualizerRightColour,
        &ThemeColours::visualizerBackgroundColour,
        &ThemeColours::tabBackgroundColour,
    };

    // Matched by position with the actions in the constructor, so both lists must change together.
    // getButton also finds a button by these texts.
    const char* const buttonNames[] = { "Store", "Init", "Rnd", "Inv", "Del", "Save As", "Load", "Folder" };

    // A slider drag or a colour drag re-themes the editor at most this often.
    constexpr int reThemeIntervalMs = 30;

    ThemeColours& theme() { return ThemeColours::getInstance(); }
} // namespace

ThemeEditorComponent::ThemeEditorComponent (zuCustomLookAndFeel& lf, SettingsManager& settingsToUse, DesktopServices& servicesToUse)
    : lookAndFeel (lf), settings (settingsToUse), services (servicesToUse)
{
    // False leaves ownership with this class; the viewport would otherwise delete a member.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    for (const auto& spec : colourRowSpecs)
        addColourRow (spec.label, spec.member, spec.y);

    // Takes a pointer to member so that one lambda serves both alpha values. Adding the row to
    // content does not transfer ownership, so the returned pointer must be kept.
    const auto addSliderRow = [this] (const char* label, float ThemeColours::*member)
    {
        auto row = std::make_unique<SliderRow> (label, theme().*member, 0.0f, 1.0f, lookAndFeel.textColour);
        row->onValueChanged = [this, member] (float value)
        {
            theme().*member = value;
            applyThemeChange();
        };
        content.addAndMakeVisible (*row);
        return row;
    };
    disabledAlphaRow = addSliderRow ("Disabled Alpha", &ThemeColours::disabledOverlayAlpha);
    gridAlphaRow = addSliderRow ("Graph Grid Alpha", &ThemeColours::graphGridAlpha);

    for (auto [toggle, member] : { std::pair { &ditherToggle, &ThemeColours::disabledOverlayDither },
                                   std::pair { &outlineToggle, &ThemeColours::visualizerOutline } })
    {
        toggle->setToggleState (theme().*member, juce::dontSendNotification);
        // The init-captures are needed because C++17 does not let a lambda capture structured
        // bindings by name. They also copy the pointers, which must outlive the loop's pairs.
        toggle->onClick = [this, toggle = toggle, member = member]
        {
            theme().*member = toggle->getToggleState();
            applyThemeChange();
        };
        content.addAndMakeVisible (*toggle);
    }

    const std::function<void()> actions[] = {
        []
        { theme().saveToDefaultFile(); },
        [this]
        {
            // The record changes first, then the controls copy it, and one applyThemeChange covers
            // the whole batch.
            theme().resetToDefaults();
            refreshFromTheme();
            applyThemeChange();
        },
        [this]
        { randomizeAll(); },
        [this]
        { invertAll(); },
        [this]
        { confirmDeleteTheme(); },
        [this]
        { saveThemeAs(); },
        [this]
        { loadTheme(); },
        [this]
        { openThemeFolder(); },
    };
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i].setButtonText (buttonNames[i]);
        buttons[i].onClick = actions[i];
        addAndMakeVisible (buttons[i]);
    }

    // Stays last: setting the size calls resized(), which dereferences both slider rows and lays
    // out the colour rows and buttons.
    setSize (450, 810);
}

ThemeEditorComponent::~ThemeEditorComponent()
{
    stopTimer();
}

// Links a row to one theme member. The member and y are stored beside the row because refreshing,
// randomising, inverting and layout all walk colourRows to find them.
ColourRow& ThemeEditorComponent::addColourRow (const juce::String& label, ColourMember member, int y)
{
    auto row = std::make_unique<ColourRow> (label, theme().*member, lookAndFeel.textColour, &lookAndFeel);
    row->onColourChanged = [this, member] (juce::Colour colour)
    {
        theme().*member = colour;
        applyThemeChange();
    };
    content.addAndMakeVisible (*row);
    colourRows.push_back ({ std::move (row), member, y });
    // The row itself is on the heap, so this reference stays valid when the vector grows and moves
    // its entries.
    return *colourRows.back().row;
}

// An unknown text trips the assertion in a debug build and otherwise yields the first button, so
// callers must pass one of buttonNames.
juce::TextButton& ThemeEditorComponent::getButton (const juce::String& text)
{
    for (auto& button : buttons)
        if (button.getButtonText() == text)
            return button;
    jassertfalse;
    return buttons.front();
}

// Expects the record to hold the new values already. The look and feel, the row labels and a
// repaint follow at once on each call; only reThemeEditor is throttled.
void ThemeEditorComponent::applyThemeChange()
{
    lookAndFeel.applyTheme();
    // The labels were given their text colour explicitly when built, so a new theme colour has to
    // be handed to them again.
    for (auto& entry : colourRows)
        entry.row->getLabel().setColour (juce::Label::textColourId, lookAndFeel.textColour);
    for (auto* row : { disabledAlphaRow.get(), gridAlphaRow.get() })
        row->getLabel().setColour (juce::Label::textColourId, lookAndFeel.textColour);
    repaint();

    // The first change of a burst re-themes the editor at once, the rest once per interval.
    if (isTimerRunning())
    {
        reThemePending = true;
        return;
    }
    reThemeEditor();
    startTimer (reThemeIntervalMs);
}

void ThemeEditorComponent::reThemeEditor()
{
    // Cleared before the callbacks, so that a change they make during a timer tick stays pending
    // for the next tick instead of being wiped.
    reThemePending = false;
    if (onThemeChanged)
        onThemeChanged();
    if (theme().onChange)
        theme().onChange();
}

// Ends a burst without losing its last change. With changes at 0, 10 and 20 ms, the first
// re-themes at once, the others set the flag, the tick near 30 ms re-themes once for both, and the
// next finds nothing pending and stops the timer.
void ThemeEditorComponent::timerCallback()
{
    if (reThemePending)
        reThemeEditor();
    else
        stopTimer();
}

// Copies the record into the controls without triggering their callbacks, which would write the
// values back and ask for a re-theme per row. It does not update the look, so callers follow it
// with applyThemeChange.
void ThemeEditorComponent::refreshFromTheme()
{
    for (auto& entry : colourRows)
    {
        entry.row->colour = theme().*(entry.member);
        entry.row->updateSwatch();
    }
    // Set by hand because the silent setValue below skips the slider callback that normally keeps
    // value in step.
    disabledAlphaRow->value = theme().disabledOverlayAlpha;
    disabledAlphaRow->getSlider().setValue (theme().disabledOverlayAlpha, juce::dontSendNotification);
    gridAlphaRow->value = theme().graphGridAlpha;
    gridAlphaRow->getSlider().setValue (theme().graphGridAlpha, juce::dontSendNotification);
    ditherToggle.setToggleState (theme().disabledOverlayDither, juce::dontSendNotification);
    outlineToggle.setToggleState (theme().visualizerOutline, juce::dontSendNotification);
}

// Walks the members in draw order and finds the row for each, since the rows are stored in display
// order. That order decides which numbers of a seeded generator reach which colour.
void ThemeEditorComponent::randomizeAll()
{
    for (const auto member : randomizeOrder)
    {
        for (auto& entry : colourRows)
        {
            // Skipped before drawing, so a row that is not randomizable uses up no numbers and the
            // rows after it receive the ones it would have had.
            if (entry.member != member || ! entry.row->randomizable)
                continue;
            // Channels run from 0 to 255. The three-channel constructor gives an opaque colour, so
            // any alpha the row had is lost.
            const auto colour = juce::Colour (static_cast<juce::uint8> (random->nextInt (256)),
                                              static_cast<juce::uint8> (random->nextInt (256)),
                                              static_cast<juce::uint8> (random->nextInt (256)));
            entry.row->colour = colour;
            entry.row->updateSwatch();
            theme().*member = colour;
        }
    }
    applyThemeChange();
}

// Inverts the channels and keeps alpha: 80204060 becomes 80dfbf9f, and a second run restores it.
// Unlike randomizeAll it ignores the randomizable flag.
void ThemeEditorComponent::invertAll()
{
    for (auto& entry : colourRows)
    {
        const auto c = entry.row->colour;
        const auto inverted = juce::Colour (static_cast<juce::uint8> (255 - c.getRed()),
                                            static_cast<juce::uint8> (255 - c.getGreen()),
                                            static_cast<juce::uint8> (255 - c.getBlue()),
                                            c.getAlpha());
        entry.row->colour = inverted;
        entry.row->updateSwatch();
        theme().*(entry.member) = inverted;
    }
    applyThemeChange();
}

void ThemeEditorComponent::confirmDeleteTheme()
{
    DesktopServices::Question question;
    question.title = "Delete Theme";
    question.message = "Are you sure you want to delete the theme file?\nThis will revert to defaults on next load.";
    question.confirmText = "Delete";
    question.cancelText = "Cancel";
    // A window closed while the question is open leaves the file and the theme alone.
    services.ask (question, [safeThis = juce::Component::SafePointer<ThemeEditorComponent> (this)] (bool confirmed)
                  {
        if (! confirmed || safeThis == nullptr)
            return;
        const auto file = ThemeColours::getDefaultFile();
        if (file.existsAsFile())
            file.deleteFile();
        // The theme in use returns to its defaults as well, whether or not there was a file to
        // delete.
        theme().resetToDefaults();
        safeThis->refreshFromTheme();
        safeThis->applyThemeChange(); });
}

// The stored folder may be empty, relative or gone by now; any of these falls back to the desktop.
// The absolute-path test comes before a File is built, because juce::File expects an absolute
// path.
juce::File ThemeEditorComponent::startFolder() const
{
    const auto stored = settings.getLastThemeDirectory();
    if (stored.isNotEmpty() && juce::File::isAbsolutePath (stored) && juce::File (stored).isDirectory())
        return juce::File (stored);
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

// Takes the chosen file, not a folder, and stores its parent. Callers run it as soon as a file is
// chosen, so the folder is kept even if the save is then declined or the load fails.
void ThemeEditorComponent::rememberFolder (const juce::File& chosen)
{
    const auto folder = chosen.getParentDirectory().getFullPathName();
    settings.setLastThemeDirectory (folder);
    if (onDirectoryChanged)
        onDirectoryChanged (folder);
}

void ThemeEditorComponent::saveThemeAs()
{
    DesktopServices::FileRequest request { "Save Theme As...", startFolder(), "*.thm", true, true };
    services.chooseFile (request, [safeThis = juce::Component::SafePointer<ThemeEditorComponent> (this)] (const juce::File& chosen)
                         {
        // An empty File counts as no choice and leaves the remembered folder alone.
        if (chosen == juce::File() || safeThis == nullptr)
            return;
        safeThis->rememberFolder (chosen);
        // Another extension is replaced, not extended: "night.txt" and "night" both become
        // "night.thm".
        const auto target = chosen.hasFileExtension ("thm") ? chosen : chosen.withFileExtension ("thm");
        // The chooser warned about the name it was given, not about the one the extension made.
        if (target != chosen && target.exists())
        {
            DesktopServices::Question question;
            question.icon = juce::MessageBoxIconType::WarningIcon;
            question.title = "Replace Theme";
            question.message = "\"" + target.getFileName() + "\" already exists.\nDo you want to replace it?";
            question.confirmText = "Replace";
            question.cancelText = "Cancel";
            // The editor may close while this second question is open, so the pointer is checked
            // again in the answer. Writing is left to that answer, hence the return below.
            safeThis->services.ask (question, [safeThis, target] (bool confirmed)
            {
                if (confirmed && safeThis != nullptr)
                    safeThis->writeTheme (target);
            });
            return;
        }
        safeThis->writeTheme (target); });
}

void ThemeEditorComponent::writeTheme (const juce::File& target)
{
    theme().saveToFile (target);
}

void ThemeEditorComponent::loadTheme()
{
    DesktopServices::FileRequest request { "Load Theme...", startFolder(), "*.thm", false, false };
    services.chooseFile (request, [safeThis = juce::Component::SafePointer<ThemeEditorComponent> (this)] (const juce::File& chosen)
                         {
        if (chosen == juce::File() || safeThis == nullptr)
            return;
        safeThis->rememberFolder (chosen);
        // After a failed load the controls are not refreshed and no re-theme is requested.
        if (! theme().loadFromFile (chosen))
            return;
        safeThis->refreshFromTheme();
        safeThis->applyThemeChange(); });
}

void ThemeEditorComponent::openThemeFolder()
{
    const auto folder = ThemeColours::getDefaultFile().getParentDirectory();
    // The folder may not exist yet if no theme has been stored; creating one that exists does no
    // harm.
    folder.createDirectory();
    services.revealInFileManager (folder);
}

void ThemeEditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (lookAndFeel.backgroundColour);
    g.setColour (lookAndFeel.outlineColour);
    g.drawRect (getLocalBounds(), 1);
}

void ThemeEditorComponent::resized()
{
    auto area = getLocalBounds().reduced (10);
    auto bar = area.removeFromBottom (30);
    // The 28 is seven gaps of 4 between eight buttons. At the default width of 450 the bar is 430
    // wide, which gives 50 per button.
    const int buttonWidth = (bar.getWidth() - 28) / 8;
    for (size_t i = 0; i + 1 < buttons.size(); ++i)
    {
        buttons[i].setBounds (bar.removeFromLeft (buttonWidth));
        bar.removeFromLeft (4);
    }
    // The last button takes the rest, so the remainder of the division is not left as a hole: 52
    // in a bar of 430.
    buttons.back().setBounds (bar);

    area.removeFromBottom (5);
    viewport.setBounds (area);
    // The 20 taken off leaves room for the vertical scroll bar. The height is fixed because the
    // rows have fixed tops, so a smaller window scrolls instead of squeezing them.
    content.setSize (viewport.getWidth() - 20, contentHeight);

    const int width = content.getWidth();
    for (auto& entry : colourRows)
        entry.row->setBounds (0, entry.y, width, rowHeight);
    disabledAlphaRow->setBounds (0, disabledAlphaY, width - ditherToggleWidth, rowHeight);
    ditherToggle.setBounds (width - ditherToggleWidth, disabledAlphaY, ditherToggleWidth, rowHeight);
    gridAlphaRow->setBounds (0, gridAlphaY, width, rowHeight);
    outlineToggle.setBounds (0, outlineToggleY, width, rowHeight);
}
} // namespace zu::gui
