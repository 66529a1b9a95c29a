#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

#include "core/ParameterUndoRecorder.h"
#include "core/RandomizableStates.h"

class zuRandomizableSlider;
class zuRandomizableButton;
class zuRandomizableComboBox;

namespace zu::modulation
{
class zuModulationManager;
}

namespace zu::gui
{
class TwoValueRotarySlider;
}

namespace zu
{
// The processor's registry of the open panels' randomizable controls, by group tags: randomizes
// and resets groups honouring each control's lock and own visibility, runs custom targets for
// state that is not a single control, and links the sliders to the modulation manager. It outlives
// the editor, so it holds weak references and drops the dead ones after every randomize or reset.
// Message thread only, except setModulationManager, which hands its work to the message thread.
class RandomizationManager : private juce::AsyncUpdater
{
public:
    struct CustomTarget
    {
        int id = 0;
        juce::StringArray tags;
        std::function<bool()> isActive;
        std::function<void (float amount)> randomize;
        std::function<void()> reset;
    };

    explicit RandomizationManager (RandomizableStateMap& states);
    ~RandomizationManager() override;

    void addSlider (zuRandomizableSlider*);
    void addButton (zuRandomizableButton*);
    void addComboBox (zuRandomizableComboBox*);
    void addTwoValueRotarySlider (gui::TwoValueRotarySlider*);

    // From prepareToPlay, on whichever thread the host calls it: the live controls are registered
    // with the manager on the message thread, at once when called there.
    void setModulationManager (modulation::zuModulationManager* manager);
    modulation::zuModulationManager* getModulationManager() const noexcept { return modulationManager.load(); }

    // While one is open, each control and custom target changes at most once, however many group
    // passes reach it: a global randomise reaches every control through its own pass and each
    // panel's, and at a small amount repeated draws would add up to a large change. Nests.
    class SinglePass
    {
    public:
        explicit SinglePass (RandomizationManager& owner);
        ~SinglePass();

    private:
        RandomizationManager& registry;
        JUCE_DECLARE_NON_COPYABLE (SinglePass)
    };

    // Amount 1 is fully random, 0 keeps every value.
    void randomizeGroups (const juce::StringArray& groups, float amount);
    void resetGroups (const juce::StringArray& groups);
    juce::StringArray getParameterIds (const juce::StringArray& groups, bool onlyRandomizable) const;

    int addCustomTarget (juce::StringArray tags, std::function<bool()> isActive, std::function<void (float amount)> randomize, std::function<void()> reset);
    void removeCustomTarget (int id);

    void forwardSlider (zuRandomizableSlider*);
    void forwardTwoValueRotarySlider (gui::TwoValueRotarySlider*);

    void clearWeakReferenceList();
    void releaseCustomTargets();

    // Where a randomise or reset is held as one undo step; none records nothing.
    void setUndoRecorder (core::ParameterUndoRecorder* recorder) noexcept { undoRecorder = recorder; }
    // Message thread: the hold a randomise or reset keeps until its last deferred part has run.
    core::ParameterUndoRecorder::EditHold holdEdit() const
    {
        return undoRecorder != nullptr ? undoRecorder->holdEdit() : nullptr;
    }

    // Every later randomize draws from this seed's sequence; randomly seeded otherwise.
    void setRandomSeed (juce::int64 seed) { seedSource.setSeed (seed); }

    // Runs a registration another thread asked for now (tests, and a message thread that waits).
    using juce::AsyncUpdater::handleUpdateNowIfNeeded;

    struct Counts
    {
        size_t sliders = 0, buttons = 0, comboBoxes = 0, twoValueSliders = 0, customTargets = 0;
    };
    Counts getCounts() const noexcept;

private:
    using ControlList = std::vector<juce::WeakReference<juce::Component>>;

    void handleAsyncUpdate() override;
    void registerAllWithModulation();
    bool isLocked (const juce::String& key) const;
    bool takeTurn (const void* control);
    void purge();

    template <typename Control, typename Action>
    void forEachMatching (const ControlList& list, const juce::StringArray& groups, Action&& action) const;
    template <typename Action>
    void forEachMatchingRange (const juce::StringArray& groups, Action&& action) const;

    RandomizableStateMap* stateMap = nullptr;
    std::atomic<modulation::zuModulationManager*> modulationManager { nullptr };
    ControlList sliders, buttons, comboBoxes, twoValueSliders;
    std::vector<CustomTarget> customTargets;
    int nextCustomTargetId = 1;
    int openPasses = 0;
    std::set<const void*> changedThisPass;
    std::set<int> targetsRunThisPass;
    juce::Random seedSource;
    core::ParameterUndoRecorder* undoRecorder = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RandomizationManager)
};
} // namespace zu
