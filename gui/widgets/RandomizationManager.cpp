/*
 * Keeps one list of weak references per kind of control and walks the lists by group tag to
 * randomize, reset or collect parameter IDs. A walk turns each reference back into its control and
 * hands it to an action together with its lock state; randomizing heeds the lock, resetting does
 * not. Custom targets run after the controls, and dead references are pruned last. Sliders and
 * ranges with a parameter ID are also passed to the modulation manager, on adding when one is set
 * and again whenever one is set, so either order works.
 */
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/TwoValueRotarySlider.h"
#include "gui/widgets/zuRandomizableButton.h"
#include "gui/widgets/zuRandomizableComboBox.h"
#include "gui/widgets/zuRandomizableSlider.h"
#include "modulation/zuModulationManager.h"

namespace zu
{
namespace
{
    // One shared tag is enough: tags a, b match groups b, c. An empty list on either side matches
    // nothing.
    bool matches (const juce::StringArray& tags, const juce::StringArray& groups)
    {
        return std::any_of (groups.begin(), groups.end(), [&tags] (const juce::String& group)
                            { return tags.contains (group); });
    }

    // Lock key and tags of each kind of control, as the registry reads them.
    const juce::String& keyOf (const zuRandomizableSlider& c) { return c.parameterID; }
    const juce::String& keyOf (const zuRandomizableButton& c) { return c.parameterID; }
    const juce::String& keyOf (const zuRandomizableComboBox& c) { return c.parameterID; }
    const juce::StringArray& tagsOf (const zuRandomizableSlider& c) { return c.groupTags; }
    const juce::StringArray& tagsOf (const zuRandomizableButton& c) { return c.groupTags; }
    const juce::StringArray& tagsOf (const zuRandomizableComboBox& c) { return c.groupTags; }

    // Gives null both for a deleted component and for one of another type, so callers need a
    // single check.
    template <typename Control>
    Control* asControl (const juce::WeakReference<juce::Component>& ref)
    {
        return dynamic_cast<Control*> (ref.get());
    }

    // Adding a control twice leaves one entry, so a pass does not draw for it twice. A dead
    // reference yields null and so cannot be mistaken for a new control at the same address.
    void append (std::vector<juce::WeakReference<juce::Component>>& list, juce::Component* component)
    {
        const auto present = std::any_of (list.begin(), list.end(), [component] (const auto& ref)
                                          { return ref.get() == component; });
        if (! present)
            list.emplace_back (component);
    }

    // The slider's own skew shapes the draw; amount blends from the current value towards it.
    void randomizeOne (zuRandomizableSlider& s, juce::Random& random, float amount)
    {
        const auto mix = (double) amount;
        const auto target = s.proportionOfLengthToValue (random.nextDouble());
        // With amount 0.25, a current value of 10 and a target of 50, the result is 0.75 * 10 +
        // 0.25 * 50 = 20.
        s.setValueAsUserEdit ((1.0 - mix) * s.getValue() + mix * target);
    }

    // Changes state with probability amount / 2.
    void randomizeOne (zuRandomizableButton& b, juce::Random& random, float amount)
    {
        // nextFloat stays below 1, so amount 1 passes every time and amount 0 never does. Half of
        // the new states equal the old one: at amount 0.5 the state changes with probability 0.25.
        if (amount > random.nextFloat())
            b.setToggleState (random.nextBool(), juce::sendNotification);
    }

    // By item index: item IDs need not run 1..n (the phaser's stage box has 2, 4, ... 12).
    void randomizeOne (zuRandomizableComboBox& c, juce::Random& random, float amount)
    {
        // nextInt needs a bound above zero, so an empty box is left alone.
        if (amount > random.nextFloat() && c.getNumItems() > 0)
            c.setSelectedId (c.getItemId (random.nextInt (c.getNumItems())), juce::sendNotification);
    }

    // Two draws through the control's own skewed mapping, blended by amount, low end first.
    void randomizeOne (gui::TwoValueRotarySlider& r, juce::Random& random, float amount)
    {
        const auto mix = (double) amount;
        const auto a = r.valueOfProportion (random.nextDouble());
        const auto b = r.valueOfProportion (random.nextDouble());
        // With values 20 and 60, amount 0.5 and draws of 80 and 40, the low end becomes 10 + 20 =
        // 30 and the high end 30 + 40 = 70.
        const auto newLow = (1.0 - mix) * r.getMinValue() + mix * juce::jmin (a, b);
        const auto newHigh = (1.0 - mix) * r.getMaxValue() + mix * juce::jmax (a, b);
        r.setValues (juce::jmin (newLow, newHigh), juce::jmax (newLow, newHigh), true);
    }

    // A control kept by the global reset is reached only through another of its groups.
    template <typename Control>
    bool reachedByReset (const Control& c, const juce::StringArray& groups)
    {
        // A kept control tagged global and filter is skipped for the group global alone, but reset
        // when the groups include filter.
        return ! c.keptByGlobalReset || std::any_of (groups.begin(), groups.end(), [&c] (const juce::String& group)
                                                     { return group != "global" && c.groupTags.contains (group); });
    }

    void resetOne (zuRandomizableSlider& s) { s.setValueAsUserEdit (s.defaultValue); }
    void resetOne (zuRandomizableButton& b) { b.setToggleState (b.defaultState, juce::sendNotification); }
    void resetOne (zuRandomizableComboBox& c) { c.setSelectedId (c.defaultItemId, juce::sendNotification); }
    void resetOne (gui::TwoValueRotarySlider& r) { r.resetToDefaults(); }
} // namespace

// Keeps the address of the map, which must therefore stay alive for as long as locks are looked
// up.
RandomizationManager::RandomizationManager (RandomizableStateMap& states)
    : stateMap (&states) {}

RandomizationManager::~RandomizationManager()
{
    // Cancelled first, so that no queued registration can reach a registry that is being torn
    // down.
    cancelPendingUpdate();
    releaseCustomTargets();
    clearWeakReferenceList();
}

void RandomizationManager::addSlider (zuRandomizableSlider* slider)
{
    if (slider == nullptr)
        return;
    append (sliders, slider);
    // Without a manager this does nothing; the slider is already in the list and is registered
    // when a manager arrives.
    if (slider->parameterID.isNotEmpty())
        forwardSlider (slider);
}

void RandomizationManager::addButton (zuRandomizableButton* button)
{
    if (button != nullptr)
        append (buttons, button);
}

void RandomizationManager::addComboBox (zuRandomizableComboBox* box)
{
    if (box != nullptr)
        append (comboBoxes, box);
}

void RandomizationManager::addTwoValueRotarySlider (gui::TwoValueRotarySlider* control)
{
    if (control == nullptr)
        return;
    append (twoValueSliders, control);
    // One bound end is enough for the whole control to be registered.
    if (control->getLowParameterID().isNotEmpty() || control->getHighParameterID().isNotEmpty())
        forwardTwoValueRotarySlider (control);
}

void RandomizationManager::forwardSlider (zuRandomizableSlider* slider)
{
    // The pointer is loaded once, so the check and the call see the same manager even if another
    // thread swaps it in between.
    if (auto* manager = modulationManager.load(); manager != nullptr && slider != nullptr)
        manager->registerSlider (slider);
}

void RandomizationManager::forwardTwoValueRotarySlider (gui::TwoValueRotarySlider* control)
{
    if (auto* manager = modulationManager.load(); manager != nullptr && control != nullptr)
        manager->registerTwoValueRotarySlider (control);
}

void RandomizationManager::setModulationManager (modulation::zuModulationManager* manager)
{
    // Stored before the registration is run or queued, because registerAllWithModulation reads it
    // from here.
    modulationManager = manager;
    if (manager == nullptr)
        return;
    // The registration installs callbacks on live components, which only the message thread may touch.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Registering now covers whatever an earlier call from another thread had queued, so that
        // update is dropped.
        cancelPendingUpdate();
        registerAllWithModulation();
    }
    else
    {
        // Several calls before the message thread gets there merge into one registration, made
        // with the manager stored last.
        triggerAsyncUpdate();
    }
}

void RandomizationManager::handleAsyncUpdate()
{
    registerAllWithModulation();
}

void RandomizationManager::registerAllWithModulation()
{
    // A queued update may run after the manager was set back to null; it then has nothing to do.
    if (modulationManager.load() == nullptr)
        return;
    for (const auto& ref : sliders)
        if (auto* slider = asControl<zuRandomizableSlider> (ref); slider != nullptr && slider->parameterID.isNotEmpty())
            forwardSlider (slider);
    for (const auto& ref : twoValueSliders)
        if (auto* control = asControl<gui::TwoValueRotarySlider> (ref);
            control != nullptr && (control->getLowParameterID().isNotEmpty() || control->getHighParameterID().isNotEmpty()))
            forwardTwoValueRotarySlider (control);
}

bool RandomizationManager::isLocked (const juce::String& key) const
{
    // A control with an empty key has no entry to look up and counts as unlocked.
    return stateMap != nullptr && key.isNotEmpty() && ! zu::isRandomizable (*stateMap, key);
}

template <typename Control, typename Action>
void RandomizationManager::forEachMatching (const ControlList& list, const juce::StringArray& groups, Action&& action) const
{
    // A copy: a notification may register or destroy controls while the list is walked.
    const auto snapshot = list;
    // Each reference is resolved only when its turn comes, so a control destroyed by an earlier
    // action is skipped. The lock is read just before the action, too.
    for (const auto& ref : snapshot)
        if (auto* control = asControl<Control> (ref); control != nullptr && matches (tagsOf (*control), groups))
            action (*control, isLocked (keyOf (*control)));
}

// The same walk for ranges, which have a lock key of their own, randomizationKey, apart from the
// parameter IDs of their two ends.
template <typename Action>
void RandomizationManager::forEachMatchingRange (const juce::StringArray& groups, Action&& action) const
{
    const auto snapshot = twoValueSliders;
    for (const auto& ref : snapshot)
        if (auto* control = asControl<gui::TwoValueRotarySlider> (ref);
            control != nullptr && matches (control->groupTags, groups))
            action (*control, isLocked (control->randomizationKey));
}

RandomizationManager::SinglePass::SinglePass (RandomizationManager& owner)
    : registry (owner)
{
    ++registry.openPasses;
}

RandomizationManager::SinglePass::~SinglePass()
{
    // Only the outermost pass clears the records; if a nested one did, the rest of the outer pass
    // could change the same controls again.
    if (--registry.openPasses == 0)
    {
        registry.changedThisPass.clear();
        registry.targetsRunThisPass.clear();
    }
}

// Outside a SinglePass every call succeeds and nothing is recorded. Inside one, insert reports
// whether the address is new, so the first call for a control returns true and later ones false.
bool RandomizationManager::takeTurn (const void* control)
{
    return openPasses == 0 || changedThisPass.insert (control).second;
}

void RandomizationManager::randomizeGroups (const juce::StringArray& groups, float amount)
{
    // Each call takes one seed from seedSource, so the number of draws made here does not shift
    // the sequence of the next call.
    juce::Random random (seedSource.nextInt64());
    auto randomizeUnlocked = [this, &random, amount] (auto& control, bool locked)
    {
        // takeTurn comes last because it records the control: one that is locked or hidden now
        // keeps its turn for a later group of the same pass.
        if (! locked && control.isVisible() && takeTurn (&control))
            randomizeOne (control, random, amount);
    };
    forEachMatching<zuRandomizableSlider> (sliders, groups, randomizeUnlocked);
    forEachMatching<zuRandomizableButton> (buttons, groups, randomizeUnlocked);
    forEachMatching<zuRandomizableComboBox> (comboBoxes, groups, randomizeUnlocked);
    forEachMatchingRange (groups, randomizeUnlocked);

    // Copied because a callback may add or remove targets, which would invalidate iterators into
    // customTargets.
    const auto targets = customTargets;
    // A target without an isActive function is not randomized. Its turn is used up only once it is
    // known to be active and to have a randomize function.
    for (const auto& t : targets)
        if (matches (t.tags, groups) && t.isActive && t.isActive() && t.randomize
            && (openPasses == 0 || targetsRunThisPass.insert (t.id).second))
            t.randomize (amount);

    purge();
}

void RandomizationManager::resetGroups (const juce::StringArray& groups)
{
    // Both reset actions ignore the lock argument and do not ask for visibility, so locked and
    // hidden controls go back to their defaults as well.
    auto resetAny = [] (auto& control, bool)
    { resetOne (control); };
    // Used for sliders and buttons, the kinds whose keptByGlobalReset is consulted; combo boxes
    // and ranges are reset on a tag match alone.
    auto resetReached = [&groups] (auto& control, bool)
    {
        if (reachedByReset (control, groups))
            resetOne (control);
    };
    forEachMatching<zuRandomizableSlider> (sliders, groups, resetReached);
    forEachMatching<zuRandomizableButton> (buttons, groups, resetReached);
    forEachMatching<zuRandomizableComboBox> (comboBoxes, groups, resetAny);
    forEachMatchingRange (groups, resetAny);

    const auto targets = customTargets;
    // Unlike randomizing, a reset also runs for inactive targets, and an open SinglePass does not
    // hold it back.
    for (const auto& t : targets)
        if (matches (t.tags, groups) && t.reset)
            t.reset();

    purge();
}

// Collects from sliders and ranges; buttons and combo boxes add no IDs. Two controls on one
// parameter give a single entry, and unbound controls give none.
juce::StringArray RandomizationManager::getParameterIds (const juce::StringArray& groups, bool onlyRandomizable) const
{
    juce::StringArray ids;
    auto add = [&ids] (const juce::String& id)
    {
        if (id.isNotEmpty())
            ids.addIfNotAlreadyThere (id);
    };
    forEachMatching<zuRandomizableSlider> (sliders, groups, [&] (zuRandomizableSlider& s, bool locked)
                                           {
                                               if (! (onlyRandomizable && locked))
                                                   add (s.parameterID); });
    forEachMatchingRange (groups, [&] (gui::TwoValueRotarySlider& r, bool locked)
                          {
                              // One lock covers both ends of a range, so they are left out or
                              // listed together.
                              if (onlyRandomizable && locked)
                                  return;
                              add (r.getLowParameterID());
                              add (r.getHighParameterID()); });
    return ids;
}

int RandomizationManager::addCustomTarget (juce::StringArray tags, std::function<bool()> isActive, std::function<void (float)> randomize, std::function<void()> reset)
{
    // IDs count up from 1 and are not reused after a removal, so removing a target a second time
    // cannot hit a newer one.
    const auto id = nextCustomTargetId++;
    customTargets.push_back ({ id, std::move (tags), std::move (isActive), std::move (randomize), std::move (reset) });
    return id;
}

void RandomizationManager::removeCustomTarget (int id)
{
    customTargets.erase (std::remove_if (customTargets.begin(), customTargets.end(), [id] (const CustomTarget& t)
                                         { return t.id == id; }),
                         customTargets.end());
}

void RandomizationManager::purge()
{
    auto prune = [] (ControlList& list, auto isOfType)
    {
        // Runs from the back so that an erase shifts only entries already checked. The index is
        // unsigned, hence the test before the decrement: a size of 3 visits 2, 1, 0.
        for (auto i = list.size(); i-- > 0;)
            if (! isOfType (list[i]))
                list.erase (list.begin() + (std::ptrdiff_t) i);
    };
    prune (sliders, [] (const auto& ref)
           { return asControl<zuRandomizableSlider> (ref) != nullptr; });
    prune (buttons, [] (const auto& ref)
           { return asControl<zuRandomizableButton> (ref) != nullptr; });
    prune (comboBoxes, [] (const auto& ref)
           { return asControl<zuRandomizableComboBox> (ref) != nullptr; });
    prune (twoValueSliders, [] (const auto& ref)
           { return asControl<gui::TwoValueRotarySlider> (ref) != nullptr; });
}

void RandomizationManager::clearWeakReferenceList()
{
    sliders.clear();
    buttons.clear();
    comboBoxes.clear();
    twoValueSliders.clear();
}

void RandomizationManager::releaseCustomTargets()
{
    customTargets.clear();
}

RandomizationManager::Counts RandomizationManager::getCounts() const noexcept
{
    // Controls destroyed since the last purge are still counted.
    return { sliders.size(), buttons.size(), comboBoxes.size(), twoValueSliders.size(), customTargets.size() };
}
} // namespace zu
