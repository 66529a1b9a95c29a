/*
 * Runs the plugin window: it builds the header, three tabs, the bottom section and the overlays,
 * connects them to the processor, and keeps one UI scale in step with the window's size. The scale
 * comes from applyScale or from a size imposed from outside, and resized lays out the main parts
 * from it. Tab panels are built late, by posted messages or on first need, so code that uses them
 * checks the built flags. Posted work holds a SafePointer because the editor may close first. A 30
 * ms timer carries processor state to the display.
 */
#include "gui/shell/ZuEffectAudioProcessorEditor.h"

#include "core/ParameterIds.h"
#include "core/SettingsManager.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/modulation/zuModulatorModal.h"
#include "gui/shell/DesktopServices.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/ShowingOnScreen.h"
#include "gui/widgets/ThemeColours.h"
#include "gui/widgets/TwoValueSlider.h"
#include "io/FileReading.h"
#include "io/FileWriting.h"

#include <chrono>

namespace
{
// Heights at scale 1. They add up to 70 + 30 + 580 + 250 = 930, the height in aspectRatio, so the
// tab page just fills the space between the tab strip and the bottom section; changing one of them
// means adjusting another.
constexpr float headerHeight = 70.0f, tabStripHeight = 30.0f, bottomHeight = 250.0f, tabContentHeight = 580.0f;
constexpr float tabLabelWidth = 100.0f, tabLabelHeight = 24.0f, tabLabelX = 10.0f;
constexpr float slotArrowWidth = 25.0f, slotButtonWidth = 30.0f, slotGap = 2.0f;
constexpr float tunerWidth = 600.0f, tunerHeight = 400.0f;
constexpr double aspectRatio = 1400.0 / 930.0;
// Presets are a few kilobytes; anything far larger is not one, and is never read whole.
constexpr juce::int64 maximumPresetBytes = 1 << 20;
const juce::String presetExtension = ".velmoric2preset";

// Indexed by slot, 0 to 5, in step with the buttons A to F made in setUpSlotButtons.
const char* const slotParameterIds[] = { zu::ids::slots::select[0], zu::ids::slots::select[1], zu::ids::slots::select[2], zu::ids::slots::select[3], zu::ids::slots::select[4], zu::ids::slots::select[5] };

// Every open editor of the process, so that the theme record's one callback reaches them all.
std::vector<ZuEffectAudioProcessorEditor*>& openEditors()
{
    // Holds plain pointers without owning them: the editor's constructor adds itself and its
    // destructor removes itself. Being local to the function, the vector exists by the time the
    // first editor asks for it.
    static std::vector<ZuEffectAudioProcessorEditor*> editors;
    return editors;
}

void themeChangedForAllEditors()
{
    // A copy: an editor's reaction may open or close another one.
    const auto editors = openEditors();
    // A pointer in the copy may belong to an editor that an earlier reaction has closed, so it is
    // looked up in the live list before use. The lookup compares addresses only and does not touch
    // the object.
    for (auto* editor : editors)
        if (std::find (openEditors().begin(), openEditors().end(), editor) != openEditors().end())
            editor->applyThemeChange();
}

int64_t steadyNanoseconds()
{
    // The steady clock never jumps with the system time, but its start is arbitrary, so only
    // differences between two readings mean anything.
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

float sizeDerivedScale (int width, int height)
{
    // The smaller ratio wins, so the content fits both ways: 1400 by 465 gives 0.5, although the
    // width alone would allow 1.0.
    return juce::jmin ((float) height / 930.0f, (float) width / 1400.0f);
}

void clearLookAndFeelRecursively (juce::Component* component)
{
    // Null is accepted because the destructor also passes parts that may not exist, such as the
    // tuner and its background.
    if (component == nullptr)
        return;
    component->setLookAndFeel (nullptr);
    for (auto* child : component->getChildren())
        clearLookAndFeelRecursively (child);
}
} // namespace

ZuEffectAudioProcessorEditor::ZuEffectAudioProcessorEditor (ZuEffectAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processorRef (p)
    , header (&lookAndFeel)
    , updateTimer (*this)
    , tooltipWindow (&lookAndFeel)
    , desktopServices (&zu::gui::DesktopServices::getDefault())
{
    updateOpacity();
    scalableContent.setSize (baseWidth, baseHeight);
    scalableContent.setOpaque (false);
    callOutOverlay.setInterceptsMouseClicks (false, false);

    preTabLabel.setText ("Pre", juce::dontSendNotification);
    toneTabLabel.setText ("Tone", juce::dontSendNotification);
    postTabLabel.setText ("Post", juce::dontSendNotification);
    tooltipWindow.delayMs = 700;
    tooltipWindow.setTooltipsEnabled (true);
    tooltipWindow.followPointerWithin (*this);

    // The scale goes in before the children are set up, since they read the look and feel: the tab
    // labels, for one, take their font from it further down.
    lookAndFeel.uiScale = chooseInitialScale();
    setLookAndFeel (&lookAndFeel);
    // This default is shared by the whole process, so the destructor takes it back only if it is
    // still this editor's.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    addAndMakeVisible (scalableContent);
    scalableContent.addAndMakeVisible (header);
    themeEditorSpot.setInterceptsMouseClicks (true, false);
    themeEditorSpot.onTrigger = [this]
    { openThemeEditor(); };
    scalableContent.addAndMakeVisible (themeEditorSpot);
    themeEditorSpot.setAlwaysOnTop (true);
    setUpHeader();

    for (auto* label : tabLabels())
    {
        scalableContent.addAndMakeVisible (*label);
        label->setFont (lookAndFeel.getDefaultFont());
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        label->setInterceptsMouseClicks (true, false);
        // The labels have no click handler of their own; their mouse events arrive in this
        // editor's mouseDown, which tells them apart by eventComponent.
        label->addMouseListener (this, false);
        label->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    updateTabLabelColours();
    setUpSlotButtons();
    refreshSlotButtons();

    // These are only the tab shells. Their panels come from buildPreTab, buildToneTab and
    // buildPostTab, which keeps the constructor short.
    preTab = std::make_unique<zu::gui::PreTabContent> (lookAndFeel);
    toneTab = std::make_unique<zu::gui::ToneTabContent> (lookAndFeel);
    postTab = std::make_unique<zu::gui::PostTabContent> (lookAndFeel);
    bottomSection = std::make_unique<zu::gui::BottomSection> (&lookAndFeel);
    parameterArt = std::make_unique<zu::gui::ParameterArtComponent> (lookAndFeel);

    scalableContent.addAndMakeVisible (*parameterArt);
    parameterArt->setValueTreeState (&processorRef.parameters);
    parameterArt->setVisible (processorRef.parameterArtEnabled);
    bottomSection->setHostParameterMenuCallback (makeHostMenuByParameter());

    scalableContent.addAndMakeVisible (tabViewport);
    // Vertical scrolling only. The viewport lets clicks on its own empty area through to what lies
    // behind, while its children still receive theirs.
    tabViewport.setScrollBarsShown (true, false, false, false);
    tabViewport.setOpaque (false);
    tabViewport.setInterceptsMouseClicks (false, true);

    scalableContent.addAndMakeVisible (*bottomSection);
    setUpBottomSection();

    openEditors().push_back (this);
    // Every editor installs the same free function, so it does not matter which one did so last:
    // the function walks the list of open editors.
    zu::gui::ThemeColours::getInstance().onChange = themeChangedForAllEditors;
    // The processor's modulation manager can outlive this editor, hence the SafePointer here and
    // the reset in the destructor.
    processorRef.modulationManager.openModulationEditor = [safe = juce::Component::SafePointer (this)] (const juce::String& id, const juce::String& name, juce::Rectangle<int> bounds)
    {
        if (safe != nullptr)
            safe->showModulationEditor (id, name, bounds);
    };

    // Controls reach the modulation manager as they are built, whether or not audio was ever prepared.
    processorRef.connectModulationControls();

    looperOverlay = std::make_unique<LooperOverlay>();
    scalableContent.addAndMakeVisible (*looperOverlay);
    looperOverlay->parameterStore = &processorRef.parameters;
    // Both lambdas answer 0 once the bottom section is gone, as the destructor releases it before
    // the overlay.
    looperOverlay->looperState = [this]
    { return bottomSection != nullptr ? bottomSection->getLooperPanel().getLooperState() : 0; };
    looperOverlay->advancedLooperState = [this]
    { return bottomSection != nullptr ? bottomSection->getAdvancedLooperPanel().getLooperState() : 0; };
    looperOverlay->startTimerHz (10);
    scalableContent.addChildComponent (callOutOverlay);
    // The attachment refers to a knob inside the header, so the destructor drops it before it
    // starts to take the interface apart.
    inputGainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processorRef.parameters, zu::ids::global::inputGain, header.inputGainKnob);

    for (auto* tab : { tabContent (0), tabContent (1), tabContent (2) })
        tab->setSize (0, (int) tabContentHeight);
    setResizable (true, true);
    setResizeLimits (baseWidth / 2, baseHeight / 2, baseWidth * 2, baseHeight * 2);
    getConstrainer()->setFixedAspectRatio (aspectRatio);

    // Gives the window its first real size. storeScaleOnResize is still unset at this point, so a
    // smaller size that the host imposes right afterwards is laid out without replacing the stored
    // scale; postScaleCheck ends that phase.
    setScale (lookAndFeel.uiScale);
    postScaleCheck (processorRef.uiScale);

    const int storedTab = processorRef.selectedTab;
    // A stored index outside 0 to 2, such as 7 or -1, opens the first tab.
    currentTab = juce::isPositiveAndBelow (storedTab, 3) ? storedTab : 0;
    // Repeated because the call further up ran before the stored tab was known.
    updateTabLabelColours();
    // Posts the build of the visible tab before postStartChain posts its own steps, so the page
    // the user is looking at is the first to get its panels.
    selectTab (currentTab);
    postStartChain();
}

ZuEffectAudioProcessorEditor::~ZuEffectAudioProcessorEditor()
{
    // Both windows draw with this editor's look and feel, so they go before anything here is
    // dismantled. The pointers are null if the user has already closed them.
    if (themeEditorWindow != nullptr)
        delete themeEditorWindow.getComponent();
    if (currentCallOut != nullptr)
        delete currentCallOut.getComponent();
    currentCallOut = nullptr;

    callOutOverlay.hide();
    tooltipWindow.setTooltipsEnabled (false);
    tooltipWindow.setVisible (false);
    if (tooltipWindow.isOnDesktop())
        tooltipWindow.removeFromDesktop();

    // Another editor may have installed its own default since; resetting that one would take the
    // look away from a window that is still open.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // With the timers stopped, no tick can run into a half-dismantled editor.
    updateTimer.stopTimer();
    if (looperOverlay != nullptr)
        looperOverlay->stopTimer();

    // Only the last editor to close lets go of the theme callback; the others keep following it.
    auto& editors = openEditors();
    editors.erase (std::remove (editors.begin(), editors.end(), this), editors.end());
    if (editors.empty())
        zu::gui::ThemeColours::getInstance().onChange = nullptr;
    processorRef.modulationManager.openModulationEditor = nullptr;
    // These lambdas capture this without a SafePointer, so they are dropped while the editor is
    // still whole.
    header.onParameterArtChanged = nullptr;
    header.onAdaaChanged = nullptr;
    header.onLooperLargeIconsChanged = nullptr;
    header.onOversamplingChanged = nullptr;
    header.onDisplaySignalLevelsChanged = nullptr;
    header.onLooperModeChanged = nullptr;

    inputGainAttachment.reset();
    // From here on isTabBuilt answers false, so a call arriving during the teardown does not use
    // the panels.
    preTabBuilt = toneTabBuilt = postTabBuilt = bottomSectionReady = false;

    // A component must not keep pointing at a look and feel that is about to be destroyed; JUCE
    // asserts on it. The direct members are cleared here, the parts held by pointer, with all
    // their children, further down.
    for (auto* component : std::initializer_list<juce::Component*> { this, &header, &preTabLabel, &toneTabLabel, &postTabLabel, &prevSlotButton, &nextSlotButton, &tabViewport, &scalableContent, &callOutOverlay })
        component->setLookAndFeel (nullptr);
    for (auto& button : slotButtons)
        button.setLookAndFeel (nullptr);
    // The viewport never owned the tab page, as selectTab passes false for ownership; it has to
    // let go of the page before the unique pointers delete it.
    tabViewport.setViewedComponent (nullptr, false);
    scalableContent.removeAllChildren();

    for (auto* owned : std::initializer_list<juce::Component*> { preTab.get(), toneTab.get(), postTab.get(), bottomSection.get(), parameterArt.get(), tunerDisplay.get(), modalBackground.get(), looperOverlay.get(), &header })
        clearLookAndFeelRecursively (owned);

    preTab.reset();
    toneTab.reset();
    postTab.reset();
    bottomSection.reset();
    parameterArt.reset();
    tunerDisplay.reset();
    modalBackground.reset();
    looperOverlay.reset();

    // Comes last, when the controls that were attached to the processor's parameters and managers
    // no longer exist.
    processorRef.editorClosing();
}

float ZuEffectAudioProcessorEditor::fitScaleToDisplay (std::optional<juce::Rectangle<int>> userArea)
{
    if (! userArea.has_value())
        return 1.0f;
    // Counts in whole percent: 14 * n is the width and 930 * n / 100 the height at n percent. A
    // user area of 1366 by 728 rejects 100 down to 80, the last for its height of 744, and accepts
    // 75, whose height is 697. The search ends at 50 even if that does not fit.
    int n = 100;
    while (n > 50 && (14 * n > userArea->getWidth() || 930 * n / 100 > userArea->getHeight()))
        n -= 5;
    return juce::jmax (minimumScale, (float) n / 100.0f);
}

float ZuEffectAudioProcessorEditor::chooseInitialScale() const
{
    // Three sources in order: the scale kept by the processor, the one in the settings, and a fit
    // to the primary display. Zero or less means that a source has no scale to offer.
    auto scale = processorRef.uiScale.load();
    if (scale <= 0.0f)
        scale = zu::SettingsManager::getInstance().getUiScaleValue();
    if (scale <= 0.0f)
    {
        std::optional<juce::Rectangle<int>> area;
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            area = display->userArea;
        scale = fitScaleToDisplay (area);
    }
    return juce::jmax (minimumScale, scale);
}

void ZuEffectAudioProcessorEditor::setScale (float x)
{
    applyScale (x, true);
}

void ZuEffectAudioProcessorEditor::storeScale (float x)
{
    // Both values are written together, so the update timer, which compares them, does not take
    // the editor's own change for one that came from elsewhere.
    processorRef.uiScale = x;
    scaleSeen = x;
}

void ZuEffectAudioProcessorEditor::applyScale (float x, bool store)
{
    // Guards the size computation below against a scale that was never set.
    if (x <= 0.0f)
        x = 1.0f;
    const auto fitted = fitWindowToScreen (x);
    // Remembers the scale asked for when the screen allows only less: asking for 1.5 where 1.2
    // fits leaves 1.5 here, and a scale that fits leaves 0. resized passes the value on to the
    // header.
    scaleBeyondScreen = fitted < x ? x : 0.0f;
    x = fitted;

    // While this is set, resized keeps the scale chosen here instead of deriving one from the
    // size, and parentSizeChanged does nothing. Without it the size change below would feed back
    // into the scale.
    scalingInProgress = true;
    lookAndFeel.uiScale = juce::jmax (x, minimumScale);
    if (store)
        storeScale (x);

    // The size follows the floored scale too: a window below half size could not hold its content.
    const auto applied = juce::jmax (x, minimumScale);
    const auto w = (int) (baseWidth * applied);
    const auto h = (int) (baseHeight * applied);
    // setSize does not trigger a layout when the size stays the same, yet the scale may have
    // changed, so resized is called directly.
    if (getWidth() == w && getHeight() == h)
        resized();
    else
        setSize (w, h);
    scalingInProgress = false;

    // The window may have ended up smaller than requested. The scale then follows the size
    // actually granted; the 2 pixels keep rounding from counting as a refusal.
    if (getWidth() < w - 2 || getHeight() < h - 2)
    {
        const auto m = sizeDerivedScale (getWidth(), getHeight());
        lookAndFeel.uiScale = juce::jmax (m, minimumScale);
        if (store)
            storeScale (m);
        resized();
    }
    keepWindowOnScreen();
}

std::optional<juce::Rectangle<int>> ZuEffectAudioProcessorEditor::displayUserAreaFor (juce::Rectangle<int> screenBounds)
{
    // Without a display to ask, the result is empty and the callers leave the window as it is.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenBounds))
        return display->userArea;
    return std::nullopt;
}

// Only a standalone window is ours to place; a host's window is the host's to constrain.
std::optional<ZuEffectAudioProcessorEditor::WindowPlacement> ZuEffectAudioProcessorEditor::standaloneWindowPlacement() const
{
    if (processorRef.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return std::nullopt;
    auto* window = getTopLevelComponent();
    // While the editor is not yet inside a desktop window there is nothing to place, so the
    // opening code can call this at any time.
    if (window == this || ! window->isOnDesktop())
        return std::nullopt;
    const auto area = findUserArea (window->getScreenBounds());
    if (! area.has_value())
        return std::nullopt;

    // Stays at zero when the platform does not report a frame, and the fit is then judged on the
    // window's own bounds.
    juce::BorderSize<int> frame;
    if (auto* peer = window->getPeer())
        if (const auto native = peer->getFrameSizeIfPresent())
            frame = *native;
    return WindowPlacement { window, frame, *area };
}

// A standalone window stays inside its display's user area: the scale steps down by 5 % until the
// window with its frame fits, as the opening rule does.
float ZuEffectAudioProcessorEditor::fitWindowToScreen (float scale) const
{
    const auto placement = standaloneWindowPlacement();
    if (! placement.has_value())
        return scale;

    // The room needed around the editor: what the window adds inside its bounds, such as its own
    // title bar, plus the native frame outside them. This part does not grow with the scale, so
    // fits adds it after scaling.
    const auto frameWidth = placement->window->getWidth() - getWidth() + placement->frame.getLeftAndRight();
    const auto frameHeight = placement->window->getHeight() - getHeight() + placement->frame.getTopAndBottom();
    const auto& area = placement->userArea;
    const auto fits = [&] (float s)
    { return baseWidth * s + (float) frameWidth <= (float) area.getWidth() && baseHeight * s + (float) frameHeight <= (float) area.getHeight(); };

    // Works in whole percent, so from 1.25 it tries 1.25, 1.20, 1.15 and so on, and stops at 50
    // whether or not that fits.
    auto n = juce::roundToInt (scale * 100.0f);
    while (n > 50 && ! fits ((float) n / 100.0f))
        n -= 5;
    // The outer jmin keeps the rounding from raising the scale: 1.006 is tested as 101 percent,
    // but when that fits the result is still 1.006.
    return juce::jmin (scale, juce::jmax (minimumScale, (float) n / 100.0f));
}

// A window that grew keeps its top-left corner, so after a scale change it is moved back inside the
// user area as well.
void ZuEffectAudioProcessorEditor::keepWindowOnScreen()
{
    const auto placement = standaloneWindowPlacement();
    if (! placement.has_value())
        return;
    // The window's bounds leave out the native frame, so it is added for the test and taken off
    // again when the corner is set. Only the position is changed here; the size is the business of
    // fitWindowToScreen.
    const auto framed = placement->frame.addedTo (placement->window->getBounds());
    const auto inside = framed.constrainedWithin (placement->userArea);
    if (inside.getPosition() != framed.getPosition())
        placement->window->setTopLeftPosition (inside.getPosition() + juce::Point<int> (placement->frame.getLeft(), placement->frame.getTop()));
}

void ZuEffectAudioProcessorEditor::postScaleCheck (float scale)
{
    juce::Component::SafePointer<ZuEffectAudioProcessorEditor> safe (this);
    // Checked on the next turn of the message loop and again after 200 ms, because the window's
    // final size and frame may settle only after the editor is shown. The scale is captured by
    // value, so a smaller size seen in between does not alter what is being checked.
    juce::MessageManager::callAsync ([safe, scale]
                                     {
                                         if (safe != nullptr)
                                             safe->scaleCheck (scale); });
    juce::Timer::callAfterDelay (200, [safe, scale]
                                 {
                                     if (safe != nullptr)
                                         safe->scaleCheck (scale); });
}

// Hosts often embed the editor in a small window first and give it the size it asked for a moment
// later. A smaller size seen while opening is laid out (resized() does that) but neither stored nor
// asked of the host, so the editor reopens at the chosen scale; a host that keeps it smaller still
// sees it scaled down, and a size the host sets after opening is stored as the user's.
void ZuEffectAudioProcessorEditor::scaleCheck (float scale)
{
    // Ends the opening phase: sizes imposed from now on are stored as the user's choice.
    storeScaleOnResize = true;
    const auto fitted = fitWindowToScreen (scale);
    // Acts only when the screen forces a scale below the one in use; otherwise a size given by the
    // host stays untouched. setScale receives the original scale and not the fitted one, so that
    // applyScale can record that more was asked for than fits.
    if (fitted < scale && juce::jmax (minimumScale, fitted) < lookAndFeel.uiScale)
        setScale (scale);
}

// Runs once the window has followed the editor's new size, so that its frame is known.
void ZuEffectAudioProcessorEditor::postFitToScreen()
{
    // Dragging a window edge calls resized many times in a row; one message in the queue is enough
    // for all of them.
    if (fitToScreenPending)
        return;
    fitToScreenPending = true;
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer (this)]
                                     {
                                         if (safe == nullptr)
                                             return;
                                         // Cleared before the work starts, so that a resize caused
                                         // by the work itself can post a new check.
                                         safe->fitToScreenPending = false;
                                         const auto current = safe->lookAndFeel.uiScale;
                                         if (safe->fitWindowToScreen (current) < current)
                                             safe->setScale (current);
                                         else
                                             safe->keepWindowOnScreen(); });
}

void ZuEffectAudioProcessorEditor::parentSizeChanged()
{
    // The editor's own size change may travel up to the parent and come back here; reacting to it
    // would start a second scaling inside the first.
    if (scalingInProgress)
        return;
    auto* parent = getParentComponent();
    if (parent == nullptr || parent->getWidth() <= 0 || parent->getHeight() <= 0)
        return;
    // Only ever shrinks: a parent larger than the editor changes nothing. During opening the
    // smaller scale is applied but not stored, since storeScaleOnResize is still false.
    if (parent->getWidth() < getWidth() - 2 || parent->getHeight() < getHeight() - 2)
        applyScale (juce::jmax (minimumScale, sizeDerivedScale (parent->getWidth(), parent->getHeight())), storeScaleOnResize);
}

void ZuEffectAudioProcessorEditor::postStartChain()
{
    juce::Component::SafePointer<ZuEffectAudioProcessorEditor> safe (this);
    juce::MessageManager::callAsync ([safe]
                                     {
                                         if (safe == nullptr)
                                             return;
                                         // Starts only once the constructor has returned, so the
                                         // first tick finds a complete editor.
                                         safe->updateTimer.startTimer (30);
                                         // Each step posts the next one instead of running it,
                                         // which returns control to the message loop in between
                                         // and lets the window paint and respond while the panels
                                         // are built. A tab that already exists costs nothing, as
                                         // its build method returns at once. The Pre tab is not in
                                         // this chain; selectTab or runGlobalAction builds it.
                                         juce::MessageManager::callAsync ([safe]
                                                                          {
                                                                              if (safe == nullptr)
                                                                                  return;
                                                                              safe->buildToneTab();
                                                                              juce::MessageManager::callAsync ([safe]
                                                                                                               {
                                                                                                                   if (safe != nullptr)
                                                                                                                       safe->buildPostTab();
                                                                                                               });
                                                                          }); });
}

void ZuEffectAudioProcessorEditor::resized()
{
    if (! scalingInProgress)
    {
        // The size came from outside, by a drag or from the host, so the scale follows the size
        // here, the reverse of applyScale.
        const auto m = sizeDerivedScale (getWidth(), getHeight());
        lookAndFeel.uiScale = juce::jmax (m, minimumScale);
        if (storeScaleOnResize)
            storeScale (m);
        // A size given from outside is a new choice and replaces the larger scale that was once
        // asked for.
        scaleBeyondScreen = 0.0f;
        if (processorRef.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
            postFitToScreen();
    }
    header.setUiScaleChosenBeyondScreen (scaleBeyondScreen);

    const auto& lf = lookAndFeel;
    const auto width = getWidth();
    const auto height = getHeight();
    scalableContent.setBounds (getLocalBounds());
    header.setBounds (0, 0, width, lf.scaled (headerHeight));
    themeEditorSpot.setBounds (lf.scaled (1145.0f), lf.scaled (18.0f), lf.scaled (16.0f), lf.scaled (16.0f));
    themeEditorSpot.toFront (false);

    // Positions are built from parts that are scaled one by one, so neighbours that share a term
    // share the same rounded edge.
    const auto tabTop = lf.scaled (headerHeight) + lf.scaled (tabStripHeight);
    const auto labelHeight = lf.scaled (tabLabelHeight);
    const auto labelWidth = lf.scaled (tabLabelWidth);
    // The extra pixel lets a label reach over the top outline of the page, so that the selected
    // tab can open into it.
    const auto labelY = tabTop - labelHeight + 1;
    int labelX = lf.scaled (tabLabelX);
    for (auto* label : tabLabels())
    {
        label->setBounds (labelX, labelY, labelWidth, labelHeight);
        label->setFont (lookAndFeel.getDefaultFont());
        // Neighbouring labels overlap by one pixel, so their side lines fall on each other and do
        // not double up.
        labelX += labelWidth - 1;
    }

    // The row is measured from the right edge: two arrows, six buttons and seven gaps. At scale 1
    // and a width of 1400 it starts at 1146, button A at 1173, each further button 32 later, and
    // the right arrow runs from 1365 to 1390.
    const auto a = lf.scaled (slotArrowWidth), b = lf.scaled (slotButtonWidth), g = lf.scaled (slotGap);
    const auto rowX = width - lf.scaled (10.0f) - 2 * a - 6 * b - 7 * g;
    prevSlotButton.setBounds (rowX, labelY - g, a, labelHeight);
    for (int i = 0; i < 6; ++i)
        slotButtons[(size_t) i].setBounds (rowX + g + a + i * (g + b), labelY - g, b, labelHeight);
    nextSlotButton.setBounds (rowX + g + a + 6 * (g + b), labelY - g, a, labelHeight);

    const auto bottomY = height - lf.scaled (bottomHeight);
    if (bottomSection != nullptr)
    {
        bottomSection->setBounds (0, bottomY, width, lf.scaled (bottomHeight));
        // Called outright because setBounds skips the layout when the size has not changed, while
        // the scale may have. The tabs below are treated the same way.
        bottomSection->resized();
    }
    const juce::Rectangle<int> tabArea (0, tabTop, width, bottomY - tabTop);
    tabViewport.setBounds (tabArea);
    if (parameterArt != nullptr)
    {
        parameterArt->setBounds (tabArea);
        // The art lies behind the tab page and has to stay there, whatever was added after it.
        parameterArt->toBack();
    }
    if (looperOverlay != nullptr)
        looperOverlay->setBounds (tabArea);
    callOutOverlay.setBounds (scalableContent.getLocalBounds());

    for (int i = 0; i < 3; ++i)
        if (auto* tab = tabContent (i))
        {
            tab->setSize (width, lf.scaled (tabContentHeight));
            tab->resized();
        }
    updatePanelAreas();
    layOutTuner();
}

void ZuEffectAudioProcessorEditor::layOutTuner()
{
    // Does nothing while the tuner is closed, so resized can call it every time. showTuner calls
    // it as well, once the background is visible.
    if (modalBackground == nullptr || tunerDisplay == nullptr || ! modalBackground->isVisible())
        return;
    modalBackground->setBounds (getLocalBounds());
    const auto w = lookAndFeel.scaled (tunerWidth), h = lookAndFeel.scaled (tunerHeight);
    tunerDisplay->setBounds ((getWidth() - w) / 2, (getHeight() - h) / 2, w, h);
}

void ZuEffectAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto t0 = steadyNanoseconds();
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    paintTabFolder (g);

    const auto t1 = steadyNanoseconds();
    // Both figures are running averages with a tenth of each new value: 4 ms followed by a paint
    // of 14 ms gives 5 ms. The time covers this component's own paint, not that of its children.
    constexpr double newWeight = 1.0 - 0.9;
    guiPaintMilliseconds = (double) (t1 - t0) / 1e6 * newWeight + guiPaintMilliseconds * 0.9;
    // The first paint has no predecessor to measure from, so it only records its start. The test
    // for dt above zero keeps the division valid.
    if (firstPaint)
        firstPaint = false;
    else if (const auto dt = (double) (t0 - lastPaintStart) / 1e6; dt > 0.0)
        guiFramesPerSecond = 1000.0 / dt * newWeight + guiFramesPerSecond * 0.9;
    lastPaintStart = t0;
}

void ZuEffectAudioProcessorEditor::paintTabFolder (juce::Graphics& g)
{
    const auto& lf = lookAndFeel;
    const auto view = tabViewport.getBounds();
    // The page with its outline is narrower than the viewport by 10 scaled pixels on each side and
    // ends 5 above its lower edge.
    const juce::Rectangle<int> area (view.getX() + lf.scaled (10.0f), view.getY(), view.getWidth() - 2 * lf.scaled (10.0f), view.getHeight() - lf.scaled (5.0f));
    {
        // An opaque tab background replaces what lies under it, so the window's background is
        // not filled there first (most of the animated area lies inside the tab).
        juce::Graphics::ScopedSaveState saved (g);
        if (lf.tabBackgroundColour.isOpaque())
            g.excludeClipRegion (area);
        g.fillAll (lf.backgroundColour);
    }
    g.setColour (lf.tabBackgroundColour);
    for (auto* label : tabLabels())
        g.fillRect (label->getBounds());
    {
        // Where the parameter art's next paint lays an opaque frame, filling first is wasted.
        juce::Graphics::ScopedSaveState saved (g);
        if (parameterArt != nullptr && parameterArt->isVisible())
        {
            // The art reports its opaque rectangles in its own coordinates; adding its origin
            // brings them into this editor's before they are cut out of the clip.
            const auto origin = getLocalPoint (parameterArt.get(), juce::Point<int>());
            for (const auto& covered : parameterArt->getOpaqueArea())
                g.excludeClipRegion (covered + origin);
        }
        g.fillRect (area);
    }

    const auto selected = tabLabels()[(size_t) currentTab]->getBounds();
    g.setColour (lf.outlineColour);
    // The top line is drawn in two pieces that leave out the selected label, so the label and the
    // page read as one sheet.
    g.fillRect (area.getX(), area.getY(), selected.getX() - area.getX(), 1);
    g.fillRect (selected.getRight(), area.getY(), area.getRight() - selected.getRight(), 1);
    g.fillRect (area.getX(), area.getY(), 1, area.getHeight());
    g.fillRect (area.getX(), area.getBottom() - 1, area.getWidth(), 1);
    g.fillRect (area.getRight() - 1, area.getY(), 1, area.getHeight());

    for (int i = 0; i < 3; ++i)
    {
        const auto r = tabLabels()[(size_t) i]->getBounds();
        // The selected label gets a top and two sides but no bottom line; the others get a full
        // frame, which closes them off from the page.
        if (i == currentTab)
        {
            g.fillRect (r.getX(), r.getY(), r.getWidth(), 1);
            g.fillRect (r.getX(), r.getY(), 1, r.getHeight());
            g.fillRect (r.getRight() - 1, r.getY(), 1, r.getHeight());
        }
        else
        {
            g.drawRect (r, 1);
        }
    }
}

void ZuEffectAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    const auto labels = tabLabels();
    // Only a click on the label of another tab counts; presses on the editor itself or on the
    // current tab fall through without effect.
    for (int i = 0; i < 3; ++i)
        if (event.eventComponent == labels[(size_t) i] && i != currentTab)
        {
            currentTab = i;
            // Kept in the processor too, so that an editor opened later starts on the same tab.
            processorRef.selectedTab = i;
            updateTabLabelColours();
            selectTab (i);
            return;
        }
}

zu::gui::TabContentBase* ZuEffectAudioProcessorEditor::tabContent (int index) const
{
    switch (index)
    {
        case 0:
            return preTab.get();
        case 1:
            return toneTab.get();
        case 2:
            return postTab.get();
        default:
            return nullptr;
    }
}

bool ZuEffectAudioProcessorEditor::isTabBuilt (int index) const
{
    const bool built[] = { preTabBuilt, toneTabBuilt, postTabBuilt };
    // The range test comes first, so the array is not read with an index outside 0 to 2.
    return juce::isPositiveAndBelow (index, 3) && built[index];
}

void ZuEffectAudioProcessorEditor::buildTab (int index)
{
    // Every index other than 0 and 1 builds the Post tab, so callers have to pass a valid one;
    // selectTab checks it beforehand.
    if (index == 0)
        buildPreTab();
    else if (index == 1)
        buildToneTab();
    else
        buildPostTab();
}

void ZuEffectAudioProcessorEditor::selectTab (int index)
{
    if (! juce::isPositiveAndBelow (index, 3))
        return;
    for (int i = 0; i < 3; ++i)
        if (auto* tab = tabContent (i))
            tab->setVisible (i == index);
    // False leaves the ownership with this class: the viewport must not delete a page that a
    // unique pointer holds.
    tabViewport.setViewedComponent (tabContent (index), false);

    if (isTabBuilt (index))
    {
        updatePanelAreas();
        return;
    }
    // The empty page is shown at once and its panels follow in a later message, so that the click
    // on the tab gets a quick response.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer (this), index]
                                     {
                                         // Tested again because another path, such as
                                         // runGlobalAction, may have built the tab while the
                                         // message was waiting.
                                         if (safe == nullptr || safe->isTabBuilt (index))
                                             return;
                                         safe->buildTab (index);
                                         safe->updatePanelAreas(); });
}

void ZuEffectAudioProcessorEditor::buildPreTab()
{
    if (preTabBuilt || preTab == nullptr)
        return;
    // createPanels has to come first: the calls after it walk over the panels and would find none.
    // The flag is set last, and it makes every further call return at once.
    preTab->createPanels (processorRef);
    preTab->setModulationManager (&processorRef.modulationManager);
    installHostParameterMenuCallbacks (preTab.get());
    preTab->setHostParameterMenuCallback (makeHostMenuByParameter());
    preTabBuilt = true;
}

void ZuEffectAudioProcessorEditor::buildToneTab()
{
    if (toneTabBuilt || toneTab == nullptr)
        return;
    toneTab->createPanels (processorRef);
    toneTab->setModulationManager (&processorRef.modulationManager);
    installHostParameterMenuCallbacks (toneTab.get());
    toneTabBuilt = true;
}

void ZuEffectAudioProcessorEditor::buildPostTab()
{
    if (postTabBuilt || postTab == nullptr)
        return;
    postTab->createPanels (processorRef);
    installHostParameterMenuCallbacks (postTab.get());
    postTabBuilt = true;
}

void ZuEffectAudioProcessorEditor::setUpBottomSection()
{
    if (bottomSectionReady || bottomSection == nullptr)
        return;
    bottomSection->setProcessor (processorRef);
    installHostParameterMenuCallbacks (bottomSection.get());
    bottomSectionReady = true;
}

void ZuEffectAudioProcessorEditor::updatePanelAreas()
{
    if (parameterArt == nullptr)
        return;

    // Tells the parameter art which parts of its area are taken up by panels. A tab without its
    // panels contributes none, so only the strip under its label remains.
    std::vector<juce::Rectangle<int>> areas;
    auto* tab = tabContent (currentTab);
    if (tab != nullptr && isTabBuilt (currentTab))
        areas = tab->getPanelBounds();

    const auto view = tabViewport.getViewPosition();
    auto top = lookAndFeel.scaled (10.0f);
    if (! areas.empty())
    {
        top = areas.front().getY();
        for (const auto& r : areas)
            top = juce::jmin (top, r.getY());
    }
    // Panel bounds are relative to the scrolling page, while the art covers just the visible part.
    // With the page scrolled down by 40, a panel at y = 10 moves to -30.
    for (auto& r : areas)
        r.translate (-view.x, -view.y);

    // The space between the selected label and the uppermost panel counts as taken as well, in the
    // label's width. It shrinks as the page scrolls, from 10 at rest at scale 1 to nothing once
    // the panels reach the top edge.
    if (const auto gap = top - view.y; gap > 0)
    {
        const auto label = tabLabels()[(size_t) currentTab]->getBounds();
        areas.emplace_back (label.getX(), 0, label.getWidth(), gap);
    }
    parameterArt->setPanelAreas (areas);
}

void ZuEffectAudioProcessorEditor::updateTabLabelColours()
{
    for (int i = 0; i < 3; ++i)
        tabLabels()[(size_t) i]->setColour (juce::Label::textColourId, i == currentTab ? lookAndFeel.fillColour : lookAndFeel.textColour);
}

// paintTabFolder covers every pixel with the background or the tab colour drawn over it, so an
// opaque background makes the editor opaque and spares the window filling its own under each repaint.
void ZuEffectAudioProcessorEditor::updateOpacity()
{
    setOpaque (lookAndFeel.backgroundColour.isOpaque());
}

void ZuEffectAudioProcessorEditor::applyThemeChange()
{
    // The look and feel takes the new colours first, because each step below reads them from it.
    lookAndFeel.applyTheme();
    updateOpacity();
    updateTabLabelColours();
    // These parts get an explicit call to apply the theme colours before the general notice goes
    // out to all children.
    if (bottomSection != nullptr)
    {
        bottomSection->getLooperPanel().applyThemeColours();
        bottomSection->getAdvancedLooperPanel().applyThemeColours();
    }
    if (preTab != nullptr)
        preTab->applyThemeColours();
    sendLookAndFeelChange();
    for (auto* part : std::initializer_list<juce::Component*> { preTab.get(), toneTab.get(), postTab.get(), bottomSection.get(), parameterArt.get() })
        if (part != nullptr)
            part->repaint();
    repaint();
}

void ZuEffectAudioProcessorEditor::refreshHeaderSettings()
{
    ++headerRefreshCount;
    pushHeaderSettings();
    if (parameterArt != nullptr)
        parameterArt->setVisible (processorRef.parameterArtEnabled);
}

void ZuEffectAudioProcessorEditor::pushHeaderSettings()
{
    header.setParameterArtEnabled (processorRef.parameterArtEnabled);
    header.setAdaaEnabled (processorRef.adaaEnabled);
    header.setOversamplingIndex (processorRef.oversamplingFactor);
    header.setDisplaySignalLevels (processorRef.displaySignalLevels);
    header.setLooperMode (processorRef.looperMode);
    // The looper's icon setting is read from a parameter and not from a processor field, as a
    // float in which anything above 0.5 means on.
    if (const auto* large = processorRef.parameters.getRawParameterValue (zu::ids::looper::displayLargeIcons))
        header.setLooperLargeIcons (large->load() > 0.5f);
}

void ZuEffectAudioProcessorEditor::setUpHeader()
{
    header.setRandomizationContext (&processorRef.randomizationManager, &processorRef.randomizableStates);
    header.setTooltipWindow (&tooltipWindow);
    header.setModulationManager (&processorRef.modulationManager);
    header.attachParameters (&processorRef.parameters);
    installHostParameterMenuCallbacks (&header);
    header.setHostParameterMenuCallback (makeHostMenuById());
    header.setLevelSources ([this]
                            { return processorRef.inputLevel.load(); },
                            [this]
                            { return processorRef.gainedInputLevel.load(); });

    // These knobs sit directly in the header, so their lock map and parameter ID are set here by
    // hand. The last refresh comes after both are in place.
    const std::pair<zuRandomizableSlider*, const char*> globalKnobs[] = { { &header.rateKnob, zu::ids::globalModulation::rate }, { &header.smoothingKnob, zu::ids::globalModulation::smoothing }, { &header.noteValueKnob, zu::ids::globalModulation::noteValue } };
    for (const auto& [knob, id] : globalKnobs)
    {
        knob->lockMap = &processorRef.randomizableStates;
        knob->refreshRandomizableProperty();
        knob->parameterID = id;
        knob->refreshRandomizableProperty();
    }
    // Runs before the callbacks below are assigned, so filling in the header cannot write anything
    // back to the processor.
    pushHeaderSettings();

    header.onParameterArtChanged = [this] (bool on)
    { setParameterArtEnabled (on); };
    header.onAdaaChanged = [this] (bool on)
    { setAdaaEnabled (on); };
    header.onLooperLargeIconsChanged = [this] (bool on)
    { setLooperLargeIcons (on); };
    header.onOversamplingChanged = [this] (int index)
    { setOversampling (index); };
    header.onDisplaySignalLevelsChanged = [this] (bool on)
    { setDisplaySignalLevels (on); };
    header.onLooperModeChanged = [this] (int mode)
    { setLooperMode (mode); };
    header.tunerButton.onClick = [this]
    { setTunerButtonState (header.tunerButton.getToggleState()); };
    header.learnButton.onClick = [this]
    { toggleInputLearning(); };
    header.saveButton.onClick = [this]
    { savePreset(); };
    header.loadButton.onClick = [this]
    { loadPreset(); };
    header.undoButton.onClick = [this]
    { undo(); };
    header.redoButton.onClick = [this]
    { redo(); };
    // The strip's whole action (its own "global" pass, the modulation it draws, every panel's pass)
    // runs inside one fade and one pass of the registry, so nothing changes while the audio plays
    // and no control is drawn twice.
    header.randomizationStrip.setActionWrapper ([this] (zu::zuRandomizationControlStrip::Action action)
                                                { runGlobalAction ([this, action = std::move (action)]
                                                                   {
                                                                       zu::RandomizationManager::SinglePass pass (processorRef.randomizationManager);
                                                                       action(); }); });
    // These callbacks run as part of the action that the wrapper above encloses. They go straight
    // to the panels, since globalRandomize and globalReset would start a fade of their own inside
    // the running one.
    header.randomizationStrip.setOnRandomize ([this] (float amount)
                                              { randomizeEveryPanel (amount); });
    header.randomizationStrip.setOnReset ([this]
                                          { resetEveryPanel(); });
}

// Actions ---------------------------------------------------------------------------------------

void ZuEffectAudioProcessorEditor::setUpSlotButtons()
{
    const auto hostMenuFor = [this] (const char* id)
    {
        // The parameter is looked up when the menu is opened, and a missing one just shows no
        // menu. The lambda keeps only the pointer to the ID, so the ID's text must outlive the
        // buttons.
        return [this, id] (juce::Point<int> position)
        {
            if (auto* parameter = processorRef.parameters.getParameter (id))
                showHostParameterMenu (parameter, position);
        };
    };

    // The arrows are 25 wide and draw no body: with both edges marked connected the text area
    // keeps room for the glyph at every scale, where the rounded-edge indents would elide it.
    const auto allEdges = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;
    prevSlotButton.setButtonText ("<");
    prevSlotButton.setConnectedEdges (allEdges);
    prevSlotButton.setTooltip ("Previous snapshot slot");
    prevSlotButton.onClick = [this]
    { stepSlot (zu::ids::slots::snapshotPrev); };
    prevSlotButton.onRightClickAt = prevSlotButton.onAltClick = hostMenuFor (zu::ids::slots::snapshotPrev);
    scalableContent.addAndMakeVisible (prevSlotButton);

    for (int i = 0; i < 6; ++i)
    {
        auto& button = slotButtons[(size_t) i];
        button.setButtonText (juce::String::charToString ((juce::juce_wchar) ('A' + i)));
        // The slot is requested on the press and not on the release, so the switch follows the
        // finger without that delay.
        button.setTriggeredOnMouseDown (true);
        button.onClick = [this, i]
        {
            processorRef.slotManager.requestSlot (i);
            // Updates the colours right away instead of waiting for the next timer tick.
            refreshSlotButtons();
        };
        button.onRightClickAt = button.onAltClick = hostMenuFor (slotParameterIds[i]);
        scalableContent.addAndMakeVisible (button);
    }

    nextSlotButton.setButtonText (">");
    nextSlotButton.setConnectedEdges (allEdges);
    nextSlotButton.setTooltip ("Next snapshot slot");
    nextSlotButton.onClick = [this]
    { stepSlot (zu::ids::slots::snapshotNext); };
    nextSlotButton.onRightClickAt = nextSlotButton.onAltClick = hostMenuFor (zu::ids::slots::snapshotNext);
    scalableContent.addAndMakeVisible (nextSlotButton);
}

void ZuEffectAudioProcessorEditor::refreshSlotButtons()
{
    const auto pending = processorRef.slotManager.getPendingSlot();
    // A requested slot takes precedence over the current one, so its button lights up while the
    // switch is still outstanding. A negative value means that nothing is pending.
    const auto shown = pending >= 0 ? pending : processorRef.slotManager.getCurrentSlot();
    for (int i = 0; i < 6; ++i)
    {
        auto& button = slotButtons[(size_t) i];
        const bool selected = i == shown;
        button.setColour (juce::TextButton::buttonColourId, selected ? lookAndFeel.fillColour : lookAndFeel.backgroundColour);
        button.setColour (juce::TextButton::textColourOffId, selected ? lookAndFeel.backgroundColour : lookAndFeel.textColour);
    }
    for (auto* arrow : { &prevSlotButton, &nextSlotButton })
    {
        arrow->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        arrow->setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        arrow->setColour (juce::TextButton::textColourOffId, lookAndFeel.textColour);
        arrow->setColour (juce::TextButton::textColourOnId, lookAndFeel.textColour);
    }
}

void ZuEffectAudioProcessorEditor::stepSlot (const juce::String& parameterID)
{
    auto* parameter = processorRef.parameters.getParameter (parameterID);
    if (parameter == nullptr)
        return;
    // The step parameters work like push buttons: up to 1 here and back to 0 in a later message.
    // Without the return to 0 the next click would set the value it already has, and no change
    // would be seen. Splitting the two over separate messages gives listeners a chance to see the
    // 1.
    parameter->setValueNotifyingHost (1.0f);
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer (this), parameterID]
                                     {
                                         if (safe != nullptr)
                                             if (auto* p = safe->processorRef.parameters.getParameter (parameterID))
                                                 p->setValueNotifyingHost (0.0f); });
}

void ZuEffectAudioProcessorEditor::undo()
{
    if (processorRef.undoManager.canUndo())
        processorRef.undoManager.undo();
}

void ZuEffectAudioProcessorEditor::redo()
{
    if (processorRef.undoManager.canRedo())
        processorRef.undoManager.redo();
}

void ZuEffectAudioProcessorEditor::toggleInputLearning()
{
    // One button starts and cancels the calibration. A run that ends by itself is noticed by the
    // update timer, which hides the label and applies the result.
    if (processorRef.inputCalibration.active.load())
    {
        processorRef.cancelInputCalibration();
        header.setLearningLabelVisible (false);
    }
    else
    {
        processorRef.startInputCalibration();
        header.setLearningLabelVisible (true);
    }
}

void ZuEffectAudioProcessorEditor::runGlobalAction (std::function<void()> action)
{
    // A tab the user has not opened yet has no panels to act on and would be left out, so whatever
    // is still unbuilt is built first.
    buildPreTab();
    buildToneTab();
    buildPostTab();
    setUpBottomSection();
    // Held until the action and every part it leaves to a panel's fade have run: one undo step.
    processorRef.runWithTransitionFade ([safe = juce::Component::SafePointer (this), action = std::move (action), hold = processorRef.getUndoRecorder().holdEdit()]
                                        {
                                            // The actions passed in capture the editor by its
                                            // plain pointer; this test is what keeps them from
                                            // running after it has closed.
                                            if (safe != nullptr)
                                                action(); });
}

void ZuEffectAudioProcessorEditor::globalRandomize (float amount)
{
    runGlobalAction ([this, amount]
                     { randomizeEveryPanel (amount); });
}

void ZuEffectAudioProcessorEditor::globalReset()
{
    runGlobalAction ([this]
                     { resetEveryPanel(); });
}

void ZuEffectAudioProcessorEditor::randomizeEveryPanel (float amount)
{
    // At the clicked amount: a click at the strip's left end stays subtle. Each panel's pass takes
    // the "global" group too, so one registry pass keeps every control to a single draw. The
    // parametric EQ's panel pass already draws its bands (and their modulation) at the amount, so
    // the Tone tab's full band redraw is not run again here.
    zu::RandomizationManager::SinglePass pass (processorRef.randomizationManager);
    // The tabs are used without a null test: they exist from the constructor to the destructor,
    // and callers come through runGlobalAction or the header's strip, which check the editor
    // first.
    for (int i = 0; i < 3; ++i)
        tabContent (i)->randomizePanels (amount);
    if (bottomSection != nullptr)
        bottomSection->randomizeLimiter (amount);
}

void ZuEffectAudioProcessorEditor::resetEveryPanel()
{
    for (int i = 0; i < 3; ++i)
        tabContent (i)->resetPanelsToDefaults();
    if (bottomSection != nullptr)
        bottomSection->resetLimiter();
    // The parametric bands get a reset of their own after the panels' pass, so they end up with
    // the values that this reset gives them.
    if (toneTabBuilt)
        toneTab->resetEqBands();
}

void ZuEffectAudioProcessorEditor::chooseFile (bool saving, std::function<void (const juce::File&)> onChosen)
{
    const auto stored = processorRef.lastPresetDirectory.get();
    // A stored text that is no absolute path turns into an empty file, which is not a directory,
    // so presetStartFolder passes on to the next candidate. juce::File itself must not be given a
    // relative path.
    const juce::File last (juce::File::isAbsolutePath (stored) ? stored : juce::String());
    zu::gui::DesktopServices::FileRequest request;
    request.title = saving ? "Save Preset" : "Load Preset";
    request.startFolder = presetStartFolder (last);
    request.patterns = "*" + presetExtension;
    request.saving = saving;
    // Offers the name last saved or loaded, or "Preset" before there is one.
    request.fileName = (lastPresetName.isNotEmpty() ? lastPresetName : juce::String ("Preset")) + presetExtension;
    request.warnAboutOverwriting = false;
    desktopServices->chooseFile (request, [safe = juce::Component::SafePointer (this), onChosen = std::move (onChosen)] (const juce::File& chosen)
                                 {
                                     // An empty file means that the chooser was cancelled. The
                                     // callbacks capture the editor's plain pointer, so they run
                                     // only while it still exists.
                                     if (safe != nullptr && chosen != juce::File())
                                         onChosen (chosen); });
}

// The first of the last preset folder, the documents folder and the home folder that exists: a
// fresh home folder may have no documents folder yet.
juce::File ZuEffectAudioProcessorEditor::presetStartFolder (const juce::File& last)
{
    for (const auto& folder : { last, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory) })
        if (folder.isDirectory())
            return folder;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void ZuEffectAudioProcessorEditor::rememberPresetDirectory (const juce::File& chosen)
{
    const auto folder = chosen.getParentDirectory().getFullPathName();
    // Kept twice: in the processor, where chooseFile reads it, and in the settings that all
    // editors share.
    processorRef.lastPresetDirectory.set (folder);
    zu::SettingsManager::getInstance().setLastPresetDirectory (folder);
}

void ZuEffectAudioProcessorEditor::alert (const juce::String& title, const juce::String& message)
{
    zu::gui::DesktopServices::Question question;
    question.icon = juce::MessageBoxIconType::WarningIcon;
    question.title = title;
    question.message = message;
    question.confirmText = "OK";
    // There is only one button, so the answer carries nothing and is ignored.
    desktopServices->ask (question, [] (bool) {});
}

void ZuEffectAudioProcessorEditor::savePreset()
{
    chooseFile (true, [this] (const juce::File& chosen)
                {
                    // Not every platform's chooser adds the pattern's extension; Load looks for it.
                    const auto file = chosen.hasFileExtension (presetExtension) ? chosen : chosen.getSiblingFile (chosen.getFileName() + presetExtension);
                    // Comes before the write, so the folder is remembered even if saving fails.
                    // The extension was appended and not swapped, so a preset called "Lead 1.5"
                    // keeps its ".5".
                    rememberPresetDirectory (file);
                    juce::MemoryBlock data;
                    processorRef.getPresetData (data);
                    // The name offered next time changes only after a successful write; a failed
                    // one leaves it alone and tells the user.
                    if (zu::writeFileSafely (file, data))
                        lastPresetName = file.getFileNameWithoutExtension();
                    else
                        alert ("Save Failed", "Could not save preset to file."); });
}

void ZuEffectAudioProcessorEditor::loadPreset()
{
    chooseFile (false, [this] (const juce::File& chosen)
                {
                    rememberPresetDirectory (chosen);
                    juce::MemoryBlock data;
                    // A file that cannot be read or is over the size limit ends here, before the
                    // processor's state or the remembered name is touched.
                    if (zu::readRegularFile (chosen, maximumPresetBytes, data).failed())
                    {
                        alert ("Load Failed", "Could not load preset from file.");
                        return;
                    }
                    // The cast cannot overflow, as the limit above holds the size to at most
                    // 1,048,576 bytes.
                    processorRef.loadPresetData (data.getData(), (int) data.getSize());
                    lastPresetName = chosen.getFileNameWithoutExtension();
                    for (auto* part : std::initializer_list<juce::Component*> { preTab.get(), toneTab.get(), postTab.get(), bottomSection.get() })
                        if (part != nullptr)
                            part->repaint(); });
}

void ZuEffectAudioProcessorEditor::setParameterArtEnabled (bool on)
{
    processorRef.parameterArtEnabled = on;
    if (parameterArt != nullptr)
        parameterArt->setVisible (on);
}

void ZuEffectAudioProcessorEditor::setAdaaEnabled (bool on)
{
    processorRef.setAdaaEnabled (on);
}

void ZuEffectAudioProcessorEditor::setLooperLargeIcons (bool on)
{
    if (auto* parameter = processorRef.parameters.getParameter (zu::ids::looper::displayLargeIcons))
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

void ZuEffectAudioProcessorEditor::setOversampling (int index)
{
    // The processor accepts an index, not a factor, and anything outside 0 to 4 is moved to the
    // nearer end.
    processorRef.setOversamplingFactor (juce::jlimit (0, 4, index));
}

void ZuEffectAudioProcessorEditor::setDisplaySignalLevels (bool on)
{
    processorRef.setDisplaySignalLevels (on);
}

void ZuEffectAudioProcessorEditor::setLooperMode (int mode)
{
    processorRef.setLooperMode (mode);
}

// Overlays and the host menu ----------------------------------------------------------------------

void ZuEffectAudioProcessorEditor::setTunerButtonState (bool on)
{
    if (on)
    {
        showTuner();
        processorRef.tunerActive = true;
    }
    else
    {
        hideTuner();
        processorRef.tunerActive = false;
    }
}

void ZuEffectAudioProcessorEditor::showTuner()
{
    // The tuner face is made once and reused; the dark background around it is new each time and
    // goes again in hideTuner.
    if (tunerDisplay == nullptr)
        tunerDisplay = std::make_unique<zu::gui::TunerComponent> (&lookAndFeel);
    modalBackground = std::make_unique<ModalBackground>();
    modalBackground->setOpaque (false);
    // Closing is posted, not done here: hideTuner deletes the very background whose mouse handler
    // is calling this lambda.
    modalBackground->onClick = [safe = juce::Component::SafePointer (this)] (juce::Point<int>)
    {
        juce::MessageManager::callAsync ([safe]
                                         {
                                             if (safe != nullptr)
                                                 safe->hideTuner(); });
    };
    modalBackground->setInterceptsMouseClicks (true, true);
    modalBackground->addAndMakeVisible (*tunerDisplay);
    // Added to the editor itself and not to scalableContent, so that it covers the header and the
    // bottom section too.
    addAndMakeVisible (*modalBackground);
    // Has to follow the line above, because layOutTuner skips a background that is not visible
    // yet.
    layOutTuner();
    modalBackground->toFront (false);
}

void ZuEffectAudioProcessorEditor::hideTuner()
{
    if (modalBackground != nullptr)
    {
        modalBackground->setVisible (false);
        removeChildComponent (modalBackground.get());
        // Detaches the tuner face, which has its own owner and stays alive for the next time,
        // before the background is deleted.
        modalBackground->removeAllChildren();
        modalBackground.reset();
    }
    // A click on the background closes the tuner without touching the button or the parameter, so
    // both are brought back to off here. Sending no notification keeps the button from calling
    // this code again.
    header.tunerButton.setToggleState (false, juce::dontSendNotification);
    if (auto* parameter = processorRef.parameters.getParameter (zu::ids::global::tunerEnabled))
        parameter->setValueNotifyingHost (0.0f);
    processorRef.tunerActive = false;
}

bool ZuEffectAudioProcessorEditor::isTunerShown() const
{
    return tunerDisplay != nullptr && modalBackground != nullptr && modalBackground->isVisible();
}

void ZuEffectAudioProcessorEditor::showModulationEditor (const juce::String& parameterID, const juce::String& name, juce::Rectangle<int> r)
{
    // Only one modulation editor is open at a time.
    if (currentCallOut != nullptr)
        currentCallOut->dismiss();

    auto modal = std::make_unique<zu::gui::zuModulatorModal> (&lookAndFeel);
    modal->setTarget (parameterID, name, &processorRef.modulationManager, &processorRef.randomizableStates, &processorRef.parameters);
    modal->onClose = [safe = juce::Component::SafePointer (this)]
    {
        if (safe != nullptr && safe->currentCallOut != nullptr)
            safe->currentCallOut->dismiss();
    };
    // The box takes over the modal and deletes itself when it closes. Its target is a strip 4 high
    // across the control's lower edge: a control at y = 100 that is 40 high gives 138 to 142, so
    // the arrow points at the edge and not at the middle. With no parent given, the area is in
    // screen coordinates.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (modal), { r.getX(), r.getY() + r.getHeight() - 2, r.getWidth(), 4 }, nullptr);
    box.setLookAndFeel (&lookAndFeel);
    currentCallOut = &box;
    // Hands over the address of the SafePointer and not the box: the pointer turns null when the
    // box deletes itself, which is how the overlay learns that it can go.
    callOutOverlay.show (&currentCallOut);
}

void ZuEffectAudioProcessorEditor::openThemeEditor()
{
    zu::gui::SecretThemeEditorWindow::showOrBringToFront (
        themeEditorWindow,
        lookAndFeel,
        [safe = juce::Component::SafePointer (this)]
        {
            if (safe != nullptr)
                safe->getTopLevelComponent()->repaint();
        },
        [safe = juce::Component::SafePointer (this)] (const juce::String& folder)
        {
            if (safe != nullptr)
                safe->processorRef.lastThemeDirectory.set (folder);
        });
}

void ZuEffectAudioProcessorEditor::showHostParameterMenu (juce::RangedAudioParameter* parameter, juce::Point<int> p)
{
    // A host without support for parameter menus gives no context, and the right click then does
    // nothing.
    auto* context = getHostContext();
    if (parameter == nullptr || context == nullptr)
        return;
    if (auto menu = context->getContextMenuForParameter (parameter))
        menu->getEquivalentPopupMenu().showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ p.x, p.y, 1, 1 }));
}

zu::gui::HostParameterMenuCallback ZuEffectAudioProcessorEditor::makeHostMenuById()
{
    return [safe = juce::Component::SafePointer (this)] (const juce::String& id, juce::Point<int> position)
    {
        if (safe != nullptr)
            if (auto* parameter = safe->processorRef.parameters.getParameter (id))
                safe->showHostParameterMenu (parameter, position);
    };
}

zu::gui::TabContentBase::ParameterMenuCallback ZuEffectAudioProcessorEditor::makeHostMenuByParameter()
{
    return [safe = juce::Component::SafePointer (this)] (juce::RangedAudioParameter* parameter, juce::Point<int> position)
    {
        if (safe != nullptr)
            safe->showHostParameterMenu (parameter, position);
    };
}

void ZuEffectAudioProcessorEditor::installHostParameterMenuCallbacks (juce::Component* root)
{
    if (root == nullptr)
        return;
    const auto callback = makeHostMenuById();
    // The single controls take theirs from the panels' shared walk; the horizontal range sliders
    // and the panels themselves are reached here.
    zu::gui::RandomizableEffectComponent::installHostParameterMenuCallback (*root, callback);
    // A std::function, so that the lambda can call itself for each child. It reaches only
    // components that exist now, which is why the build methods call this after their panels have
    // been made. Each control keeps its own copy of the callback.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (auto* range = dynamic_cast<zu::gui::TwoValueSlider*> (child))
                range->hostParameterMenuCallback = callback;
            if (auto* panel = dynamic_cast<zu::gui::RandomizableEffectComponent*> (child))
                panel->setHostParameterMenuCallback (callback);
            visit (*child);
        }
    };
    visit (*root);
}

// Nested classes ----------------------------------------------------------------------------------

ZuEffectAudioProcessorEditor::CallOutOverlay::CallOutOverlay()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

void ZuEffectAudioProcessorEditor::CallOutOverlay::show (juce::Component::SafePointer<juce::CallOutBox>* tracked)
{
    // Points at the editor's own SafePointer, so it stays usable after the box is gone and reads
    // null from then on.
    trackedCallOut = tracked;
    setVisible (true);
    startTimerHz (10);
    if (auto* top = getTopLevelComponent())
        top->repaint();
}

void ZuEffectAudioProcessorEditor::CallOutOverlay::hide()
{
    stopTimer();
    setVisible (false);
    trackedCallOut = nullptr;
    if (auto* top = getTopLevelComponent())
        top->repaint();
}

void ZuEffectAudioProcessorEditor::CallOutOverlay::timerCallback()
{
    // Nothing announces the closing of the box, so it is polled ten times a second; the dimming
    // may stay for up to about 100 ms longer.
    if (trackedCallOut == nullptr || *trackedCallOut == nullptr)
        hide();
}

void ZuEffectAudioProcessorEditor::CallOutOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.6f));
}

void ZuEffectAudioProcessorEditor::ModalBackground::mouseDown (const juce::MouseEvent& event)
{
    if (onClick)
        onClick (event.getPosition());
}

void ZuEffectAudioProcessorEditor::ModalBackground::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.85f));
}

ZuEffectAudioProcessorEditor::LooperOverlay::LooperOverlay()
{
    setInterceptsMouseClicks (false, false);
}

bool ZuEffectAudioProcessorEditor::LooperOverlay::readFlag (const char* parameterID) const
{
    // Without a store or without such a parameter the flag counts as off.
    const auto* raw = parameterStore != nullptr ? parameterStore->getRawParameterValue (parameterID) : nullptr;
    return raw != nullptr && raw->load() > 0.5f;
}

int ZuEffectAudioProcessorEditor::LooperOverlay::readState() const
{
    // The looper mode decides which of the two loopers is asked. A source that has not been
    // assigned gives 0, for which paint draws no shape.
    const auto& source = readFlag (zu::ids::looper::mode) ? advancedLooperState : looperState;
    return source ? source() : 0;
}

void ZuEffectAudioProcessorEditor::LooperOverlay::timerCallback()
{
    const auto large = readFlag (zu::ids::looper::displayLargeIcons);
    const auto state = readState();
    // Repaints only on a change, so an idle looper costs two comparisons per tick and no drawing.
    if (large != shownLargeIcons || state != shownState)
    {
        shownLargeIcons = large;
        shownState = state;
        repaint();
    }
}

void ZuEffectAudioProcessorEditor::LooperOverlay::paint (juce::Graphics& g)
{
    if (! shownLargeIcons)
        return;
    const auto state = readState();
    const auto centre = getLocalBounds().toFloat().getCentre();
    const auto cx = centre.x, cy = centre.y;
    juce::Path triangle;
    // State 1 draws a circle, 2 a triangle pointing right and 3 one pointing left; for any other
    // state the path stays empty and nothing is drawn. Each shape measures 350 both ways, and the
    // triangles sit 17.5 off centre towards their tip, which makes them look centred.
    if (state == 1)
    {
        g.setColour (juce::Colours::red);
        g.fillEllipse (cx - 175.0f, cy - 175.0f, 350.0f, 350.0f);
        return;
    }
    if (state == 2)
    {
        g.setColour (juce::Colours::green);
        triangle.addTriangle (cx - 157.5f, cy - 175.0f, cx - 157.5f, cy + 175.0f, cx + 192.5f, cy);
    }
    else if (state == 3)
    {
        g.setColour (juce::Colours::blue);
        triangle.addTriangle (cx + 157.5f, cy - 175.0f, cx + 157.5f, cy + 175.0f, cx - 192.5f, cy);
    }
    g.fillPath (triangle);
}

void ZuEffectAudioProcessorEditor::ThemeEditorSpot::mouseDoubleClick (const juce::MouseEvent& event)
{
    const auto& mods = event.mods;
    // Asks for Ctrl and Alt held during a double click with the right button, a combination hardly
    // hit by accident in normal use.
    if (mods.isCtrlDown() && mods.isAltDown() && mods.isRightButtonDown() && onTrigger)
        onTrigger();
}

ZuEffectAudioProcessorEditor::UpdateTimer::UpdateTimer (ZuEffectAudioProcessorEditor& editor)
    : owner (editor)
{
}

void ZuEffectAudioProcessorEditor::UpdateTimer::feedVisualiser()
{
    // Uses the bottom section without a test, so the caller has to check that it exists. A
    // visualiser that cannot be seen is skipped before any samples are copied.
    auto& visualiser = owner.bottomSection->getVisualizer();
    if (! zu::gui::isShowingOnScreen (visualiser))
        return;
    visualiser.setSampleRate (owner.processorRef.getSampleRate());
    if (visualiser.isPaused())
        return;
    // Never asks for more than the left buffer holds; the right one has to be at least as long,
    // since the same count is used for both.
    const auto n = juce::jmin (visualiser.getRequestedSampleCount(), (int) scopeLeft.size());
    owner.processorRef.readScopeSamples (scopeLeft.data(), scopeRight.data(), n);
    visualiser.pushSamples (scopeLeft.data(), scopeRight.data(), n);
}

void ZuEffectAudioProcessorEditor::UpdateTimer::timerCallback()
{
    auto& processor = owner.processorRef;

    // Follows a scale stored by someone else (a restored state); a size the host imposes while the
    // stored scale stays is the host's to keep, not something to undo here.
    const auto stored = processor.uiScale.load();
    // Differences up to 0.001 are taken as rounding and ignored, and a value of zero or less as no
    // scale at all.
    if (std::abs (stored - owner.scaleSeen) > 0.001f && stored > 0.0f)
    {
        owner.setScale (stored);
        // When the minimum scale or the screen allowed only something else, the scale really in
        // use replaces the one that was asked for.
        if (std::abs (owner.lookAndFeel.uiScale - stored) > 0.01f)
            owner.storeScale (owner.lookAndFeel.uiScale);
    }

    // Slots can also change without a click on the buttons, for instance through their parameters,
    // so the colours are brought up to date on every tick.
    owner.refreshSlotButtons();

    processor.endInputCalibrationWithoutAudio();
    const auto learning = processor.inputCalibration.active.load();
    // Touches the label only when the state has changed, whether this editor or something else
    // started or stopped the calibration.
    if (learning != lastLearningState)
    {
        owner.header.setLearningLabelVisible (learning);
        lastLearningState = learning;
    }
    // A finished measurement is applied here, on the timer, and not by the code that measures.
    // Resetting the remembered state keeps the next tick from seeing a further change.
    if (learning && processor.inputCalibration.done.load())
    {
        owner.header.setLearningLabelVisible (false);
        processor.applyInputCalibration();
        lastLearningState = false;
    }

    // Readings are fetched only while the tuner is on screen; its face then smooths and draws them
    // at its own rate.
    if (owner.isTunerShown())
        owner.tunerDisplay->setReading (processor.getTunerReading());

    if (auto* bottom = owner.bottomSection.get())
    {
        feedVisualiser();
        if (zu::gui::isShowingOnScreen (*bottom))
        {
            const auto load = processor.getCpuLoadStats();
            bottom->setCpuFigures (load.averagePercent, load.averageMs);
            bottom->setGuiFigures (owner.guiFramesPerSecond, owner.guiPaintMilliseconds);
        }
    }

    // The level can exceed 1 on loud output, while the art is given a value between 0 and 1.
    if (owner.parameterArt != nullptr)
        owner.parameterArt->setOutputLevel (juce::jlimit (0.0f, 1.0f, processor.outputLevel.load()));

    owner.tooltipWindow.update();
}
