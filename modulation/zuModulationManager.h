#pragma once

#include <map>
#include <memory>
#include <optional>

#include "modulation/ModulatableControl.h"
#include "modulation/ModulatableRangeControl.h"
#include "modulation/ModulationEngine.h"

namespace zu::modulation
{
// The message-thread side of parameter modulation: keeps the per-parameter settings records,
// hands them to the engine it owns, offers copy and paste of one record, writes and reads the
// "Modulation" section of states, presets and slots, wires parameter controls to modulation and
// refreshes their modulation displays 30 times a second.
class zuModulationManager : public juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void modulationSettingsChanged (const juce::String& parameterID) = 0;
    };

    using EditorOpener = ModulatableControl::EditorRequest;

    zuModulationManager() = default;
    ~zuModulationManager() override;

    // Records. Every change of modulation goes through setSettings.
    void setSettings (const juce::String& parameterID, const ModulationSettings& settings);
    ModulationSettings getSettings (const juce::String& parameterID) const;
    void removeModulation (const juce::String& parameterID);
    void clearAll();
    void copySettings (const juce::String& parameterID);
    void pasteSettings (const juce::String& parameterID);
    bool hasClipboardSettings() const noexcept { return hasClipboard; }
    // Switches both terms off when either is on; otherwise on as far as depth and amount allow,
    // and the LFO alone when neither would come on.
    void toggleModulation (const juce::String& parameterID);
    void ensureModulator (const juce::String& parameterID);
    bool hasModulation (const juce::String& parameterID) const;

    // Attachment and tempo.
    void attach (juce::AudioProcessorValueTreeState* parameterStore);
    void detach();
    bool isAttached() const noexcept { return attached.load(); }
    void setTempo (double bpm) noexcept { engine.setTempo (bpm); }
    ModulationEngine& getEngine() noexcept { return engine; }
    const ModulationEngine& getEngine() const noexcept { return engine; }

    // Queries for the editor.
    float getNormalisedModulation (const juce::String& parameterID) const;
    float getModulatedValue (const juce::String& parameterID) const;
    float getModulatedNormalisedValue (const juce::String& parameterID) const;

    // Controls, on the message thread; held by weak references, so destroyed panels need not unregister.
    void registerSlider (ModulatableControl* control);
    void registerTwoValueRotarySlider (ModulatableRangeControl* control);
    void registerTwoValueHorizontalSlider (ModulatableRangeControl* control);
    void addDisplaySlider (ModulatableControl* control);
    void unregisterSlider (ModulatableControl* control);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    void notifyListeners (const juce::String& parameterID);
    void requestModulationEditor (const juce::String& parameterID, const juce::String& displayName, juce::Rectangle<int> screenBounds) const;

    // The "Modulation" section: a "Global" child, then one "Parameter" per active record.
    std::unique_ptr<juce::XmlElement> createXml() const;
    void restoreFromXml (const juce::XmlElement* xml);

    // What a "Modulation" section says, read without touching the live records; a section without
    // "Global" leaves the global values alone when it is restored.
    struct Section
    {
        struct Global
        {
            float rate = 1.0f, smoothing = 0.0f;
            bool tempoSync = false;
            int noteValueIndex = 7;
        };
        std::optional<Global> global;
        std::map<juce::String, ModulationSettings> records;
    };
    static Section readSection (const juce::XmlElement& xml);
    static std::unique_ptr<juce::XmlElement> writeSection (const Section& section);
    // A section from outside, kept to be restored later, is rebuilt from what was understood of it:
    // nothing unknown in it (text, foreign elements) is ever written again.
    static std::unique_ptr<juce::XmlElement> rebuildSection (const juce::XmlElement& xml);

    // Assigned by the editor; opens the modulation editor for a parameter next to a control.
    EditorOpener openModulationEditor;

    void timerCallback() override;

private:
    template <typename Control>
    struct ControlEntry
    {
        juce::WeakReference<juce::Component> component;
        Control* control = nullptr;
        // The modulated position the last tick saw, shared by the timer's copies of the list.
        std::shared_ptr<float> latestNorm = std::make_shared<float> (0.0f);
    };
    using SliderList = std::vector<ControlEntry<ModulatableControl>>;
    using RangeList = std::vector<ControlEntry<ModulatableRangeControl>>;

    template <typename Control>
    bool addEntry (std::vector<ControlEntry<Control>>& list, Control* control);
    template <typename Control>
    static void removeEntry (std::vector<ControlEntry<Control>>& list, Control* control);
    template <typename Control>
    static void compact (std::vector<ControlEntry<Control>>& list);

    void wireRequests (ModulatableControl& control);
    void wireRequests (ModulatableRangeControl& control);
    bool refreshSliders (const SliderList& list);
    bool refreshRangeControls (const RangeList& list);
    void clearRecordsAndControls();

    ModulationEngine engine;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    std::map<juce::String, ModulationSettings> settingsMap;
    juce::CriticalSection settingsLock;
    ModulationSettings clipboard;
    bool hasClipboard = false;
    SliderList sliders;
    RangeList twoValueRotarySliders;
    RangeList twoValueHorizontalSliders;
    // Under settingsLock. With no active record every control shows "unmodulated" once it has been
    // told so; only a changed record or a new control can make the next walk show anything new.
    bool displaysStale = true;
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
    std::atomic<bool> attached { false };

    JUCE_DECLARE_NON_COPYABLE (zuModulationManager)
};
} // namespace zu::modulation
