#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/EditorNotifications.h"
#include "core/PublishedReadings.h"
#include "gui/shell/BottomSection.h"
#include "gui/shell/PostTabContent.h"
#include "gui/shell/PreTabContent.h"
#include "gui/shell/SecretThemeEditorWindow.h"
#include "gui/shell/ToneTabContent.h"
#include "gui/shell/TunerComponent.h"
#include "gui/shell/zuHeader.h"
#include "gui/visual/ParameterArtComponent.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "gui/widgets/zuDesktopTooltip.h"
#include "gui/widgets/zuTextButton.h"

#include <array>
#include <optional>

class ZuEffectAudioProcessor;

namespace zu::gui
{
class DesktopServices;
}

// The processor's editor: the header across the top, the Pre/Tone/Post tabs with the comparison
// slot buttons, the tab area over the parameter-art view, and the bottom section. Everything sits
// on a 1400 x 930 canvas scaled by one UI scale; the window keeps that aspect ratio.
class ZuEffectAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public zu::core::EditorNotifications
{
public:
    static constexpr int baseWidth = 1400;
    static constexpr int baseHeight = 930;
    static constexpr float minimumScale = 0.5f;

    explicit ZuEffectAudioProcessorEditor (ZuEffectAudioProcessor&);
    ~ZuEffectAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;
    void parentSizeChanged() override;
    void mouseDown (const juce::MouseEvent&) override;

    void refreshHeaderSettings() override;
    int getHeaderRefreshCount() const noexcept { return headerRefreshCount; }

    void setScale (float scale);
    // The display-fit rule: the largest of 100 %, 95 % ... 50 % whose canvas fits the user area.
    static float fitScaleToDisplay (std::optional<juce::Rectangle<int>> userArea);
    float chooseInitialScale() const;

    // The user area of the display a standalone window with these screen bounds lies on; tests
    // stand in other screens.
    std::function<std::optional<juce::Rectangle<int>> (juce::Rectangle<int>)> findUserArea = displayUserAreaFor;
    static std::optional<juce::Rectangle<int>> displayUserAreaFor (juce::Rectangle<int> screenBounds);

    void selectTab (int index);
    int getCurrentTab() const noexcept { return currentTab; }
    void buildPreTab();
    void buildToneTab();
    void buildPostTab();
    void setUpBottomSection();
    void updatePanelAreas();
    void updateTabLabelColours();
    void applyThemeChange();

    // Actions.
    void refreshSlotButtons();
    void stepSlot (const juce::String& parameterID);
    void undo();
    void redo();
    void toggleInputLearning();
    void globalRandomize (float amount);
    void globalReset();
    void savePreset();
    void loadPreset();
    void setDesktopServices (zu::gui::DesktopServices* services) { desktopServices = services; }

    // The settings the header's settings panel changes.
    void setParameterArtEnabled (bool on);
    void setAdaaEnabled (bool on);
    void setLooperLargeIcons (bool on);
    void setOversampling (int index);
    void setDisplaySignalLevels (bool on);
    void setLooperMode (int mode);

    // Overlays and the host menu.
    void setTunerButtonState (bool on);
    void showTuner();
    void hideTuner();
    bool isTunerShown() const;
    void showModulationEditor (const juce::String& parameterID, const juce::String& name, juce::Rectangle<int> controlScreenBounds);
    void openThemeEditor();
    void showHostParameterMenu (juce::RangedAudioParameter* parameter, juce::Point<int> screenPosition);
    void installHostParameterMenuCallbacks (juce::Component* root);
    zu::gui::HostParameterMenuCallback makeHostMenuById();
    zu::gui::TabContentBase::ParameterMenuCallback makeHostMenuByParameter();

    // The editor's parts, for the deliverables' tests and the integration of the parts still to come.
    class ScalableContent : public juce::Component
    {
    };

    class CallOutOverlay : public juce::Component, private juce::Timer
    {
    public:
        CallOutOverlay();
        void show (juce::Component::SafePointer<juce::CallOutBox>* tracked);
        void hide();
        void paint (juce::Graphics&) override;
        void timerCallback() override;

    private:
        juce::Component::SafePointer<juce::CallOutBox>* trackedCallOut = nullptr;
    };

    class ModalBackground : public juce::Component
    {
    public:
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        std::function<void (juce::Point<int>)> onClick;
    };

    class LooperOverlay : public juce::Component, public juce::Timer
    {
    public:
        LooperOverlay();
        void timerCallback() override;
        void paint (juce::Graphics&) override;

        // The looper panels' states (0 idle, 1 recording, 2 playing, 3 reversed); empty while the
        // panel is missing.
        std::function<int()> looperState, advancedLooperState;
        juce::AudioProcessorValueTreeState* parameterStore = nullptr;
        int getShownState() const noexcept { return shownState; }
        bool getShownLargeIcons() const noexcept { return shownLargeIcons; }

    private:
        int readState() const;
        bool readFlag (const char* parameterID) const;

        int shownState = 0;
        bool shownLargeIcons = false;
    };

    class ThemeEditorSpot : public juce::Component
    {
    public:
        void mouseDoubleClick (const juce::MouseEvent&) override;
        std::function<void()> onTrigger;
    };

    class UpdateTimer : public juce::Timer
    {
    public:
        explicit UpdateTimer (ZuEffectAudioProcessorEditor& editor);
        void timerCallback() override;

    private:
        void feedVisualiser();

        ZuEffectAudioProcessorEditor& owner;
        bool lastLearningState = false;
        std::array<float, zu::core::PublishedReadings::scopeRingSize> scopeLeft {}, scopeRight {};
    };

    ZuEffectAudioProcessor& processorRef;
    zuCustomLookAndFeel lookAndFeel;

private:
    bool scalingInProgress = true;
    bool storeScaleOnResize = false;
    bool fitToScreenPending = false;
    // The processor's scale as this editor last stored or took it; the update timer follows changes
    // made elsewhere, not the difference a host-imposed size makes.
    float scaleSeen = 0.0f;
    // The scale asked for when the screen let the window take only a smaller one, else 0.
    float scaleBeyondScreen = 0.0f;
    int headerRefreshCount = 0;
    // The name of the preset this editor last saved or loaded, offered by the next save dialog.
    juce::String lastPresetName;

public:
    ScalableContent scalableContent;
    bool preTabBuilt = false, toneTabBuilt = false, postTabBuilt = false, bottomSectionReady = false;
    std::unique_ptr<zu::gui::PreTabContent> preTab;
    std::unique_ptr<zu::gui::ToneTabContent> toneTab;
    std::unique_ptr<zu::gui::PostTabContent> postTab;
    std::unique_ptr<zu::gui::BottomSection> bottomSection;
    juce::Viewport tabViewport;
    std::unique_ptr<zu::gui::ParameterArtComponent> parameterArt;
    std::unique_ptr<zu::gui::TunerComponent> tunerDisplay;
    juce::Component::SafePointer<juce::CallOutBox> currentCallOut;
    CallOutOverlay callOutOverlay;
    std::unique_ptr<ModalBackground> modalBackground;
    std::unique_ptr<LooperOverlay> looperOverlay;
    zuHeader header;
    juce::Label preTabLabel, toneTabLabel, postTabLabel;
    zuTextButton prevSlotButton;
    std::array<zuTextButton, 6> slotButtons;
    zuTextButton nextSlotButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> inputGainAttachment;
    UpdateTimer updateTimer;
    zuDesktopTooltip tooltipWindow;
    ThemeEditorSpot themeEditorSpot;
    juce::Component::SafePointer<zu::gui::SecretThemeEditorWindow> themeEditorWindow;

    double guiFramesPerSecond = 0.0;
    double guiPaintMilliseconds = 0.0;
    bool isLearningLabelVisible() const noexcept { return header.learningLabel.isVisible(); }

private:
    std::array<juce::Label*, 3> tabLabels() { return { &preTabLabel, &toneTabLabel, &postTabLabel }; }
    zu::gui::TabContentBase* tabContent (int index) const;
    bool isTabBuilt (int index) const;
    void buildTab (int index);
    void postScaleCheck (float scale);
    void scaleCheck (float scale);
    void applyScale (float scale, bool store);
    void storeScale (float scale);
    float fitWindowToScreen (float scale) const;
    // The standalone window with its frame, and the user area it must lie in.
    struct WindowPlacement
    {
        juce::Component* window;
        juce::BorderSize<int> frame;
        juce::Rectangle<int> userArea;
    };
    std::optional<WindowPlacement> standaloneWindowPlacement() const;
    void keepWindowOnScreen();
    void postFitToScreen();
    void setUpSlotButtons();
    void postStartChain();
    void runGlobalAction (std::function<void()> action);
    void randomizeEveryPanel (float amount);
    void resetEveryPanel();
    void chooseFile (bool saving, std::function<void (const juce::File&)> onChosen);
    void rememberPresetDirectory (const juce::File& chosen);
    static juce::File presetStartFolder (const juce::File& lastPresetFolder);
    void alert (const juce::String& title, const juce::String& message);
    void setUpHeader();
    void pushHeaderSettings();
    void layOutTuner();
    void paintTabFolder (juce::Graphics&);
    void updateOpacity();

    int64_t lastPaintStart = 0;
    bool firstPaint = true;
    int currentTab = 0;
    zu::gui::DesktopServices* desktopServices = nullptr;
};
