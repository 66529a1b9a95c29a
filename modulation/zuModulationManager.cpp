/*
 * Keeps the modulation settings per parameter and carries them to the engine, the registered
 * controls and the stored XML. A change goes through setSettings, which stores it, makes sure the
 * engine has a record, hands the settings over and then tells the listeners; paste, toggle and
 * restore take the same path. Settings made before attach wait in the map until attach passes them
 * on and starts the timer. Each tick then reads modulated positions back from the engine and shows
 * them on the controls. settingsLock guards the map and the control lists, and is released here
 * before listeners are called.
 */
#include "modulation/zuModulationManager.h"

#include <algorithm>
#include <utility>

namespace zu::modulation
{
namespace
{
    // Serves twice: as the change a stored modulation value must exceed to be written again, and
    // as the smallest drawn move for a control that reports no arc.
    constexpr float displayTolerance = 0.001f;
    // A modulated position that moved less than this in one tick has stopped moving.
    constexpr float settledMove = 1.0e-5f;

    // A stored number, or the fallback when it is absent or not finite.
    double finiteAttribute (const juce::XmlElement& element, const char* name, double fallback)
    {
        if (! element.hasAttribute (name))
            return fallback;
        // Checked for finiteness before the caller limits it, because a NaN passes through
        // comparisons and would survive a range limit.
        const auto value = element.getDoubleAttribute (name, fallback);
        return std::isfinite (value) ? value : fallback;
    }

    bool differs (const juce::var& stored, float value)
    {
        return std::abs ((double) stored - (double) value) > (double) displayTolerance;
    }
} // namespace

// The timer stops before the lists go, so no callback can start on a manager that is being taken
// apart.
zuModulationManager::~zuModulationManager()
{
    stopTimer();
    clearRecordsAndControls();
}

// Empties the manager's own map and lists; the engine's records are not touched and the listeners
// are not told. Clearing attached makes getModulatedValue answer 0, although the store pointer
// stays set.
void zuModulationManager::clearRecordsAndControls()
{
    attached = false;
    const juce::ScopedLock sl (settingsLock);
    settingsMap.clear();
    sliders.clear();
    twoValueRotarySliders.clear();
    twoValueHorizontalSliders.clear();
}

// The block ends the lock before the engine and the listeners are called, so a listener may read
// or change settings without meeting a half-made change. Listeners come last and therefore find
// both the map and the engine up to date.
void zuModulationManager::setSettings (const juce::String& parameterID, const ModulationSettings& settings)
{
    {
        const juce::ScopedLock sl (settingsLock);
        settingsMap[parameterID] = settings;
        // Makes the next tick refresh the controls even when nothing is active any more; otherwise
        // a control whose modulation was just switched off would keep its old drawing.
        displaysStale = true;
    }
    ensureModulator (parameterID);
    engine.setModulatorSettings (parameterID, settings);
    notifyListeners (parameterID);
}

// Returns a copy, so the result stays valid after the lock is released. A parameter without an
// entry yields default settings, which callers cannot tell from stored defaults.
ModulationSettings zuModulationManager::getSettings (const juce::String& parameterID) const
{
    const juce::ScopedLock sl (settingsLock);
    const auto it = settingsMap.find (parameterID);
    return it != settingsMap.end() ? it->second : ModulationSettings {};
}

// Answers from the stored settings, not from the engine, so it is already right for settings made
// before attach.
bool zuModulationManager::hasModulation (const juce::String& parameterID) const
{
    const juce::ScopedLock sl (settingsLock);
    const auto it = settingsMap.find (parameterID);
    return it != settingsMap.end() && it->second.isActive();
}

void zuModulationManager::removeModulation (const juce::String& parameterID)
{
    {
        const juce::ScopedLock sl (settingsLock);
        settingsMap.erase (parameterID);
        displaysStale = true;
    }
    // Engine records stay; default settings make them inactive.
    engine.setModulatorSettings (parameterID, {});
    notifyListeners (parameterID);
}

// Collects the IDs first and empties the map in one step. The engine and listeners are then served
// from the list, since a listener that changes settings would otherwise alter the map during the
// loop.
void zuModulationManager::clearAll()
{
    juce::StringArray cleared;
    {
        const juce::ScopedLock sl (settingsLock);
        for (const auto& entry : settingsMap)
            cleared.add (entry.first);
        settingsMap.clear();
        displaysStale = true;
    }
    for (const auto& parameterID : cleared)
    {
        engine.setModulatorSettings (parameterID, {});
        notifyListeners (parameterID);
    }
}

void zuModulationManager::copySettings (const juce::String& parameterID)
{
    const juce::ScopedLock sl (settingsLock);
    const auto it = settingsMap.find (parameterID);
    // A parameter without an entry leaves the earlier clipboard content in place rather than
    // replacing it with defaults.
    if (it == settingsMap.end())
        return;
    clipboard = it->second;
    hasClipboard = true;
}

// Does nothing until something was copied. Going through setSettings also creates the engine
// record and informs the listeners.
void zuModulationManager::pasteSettings (const juce::String& parameterID)
{
    if (hasClipboard)
        setSettings (parameterID, clipboard);
}

// Switching off clears both enable flags but keeps the amounts. Which source was on is not
// remembered: switching on enables each source whose amount exceeds the threshold. With both
// amounts above it and just the LFO running, off and on again leaves both sources enabled.
void zuModulationManager::toggleModulation (const juce::String& parameterID)
{
    auto s = getSettings (parameterID);
    if (s.lfoEnabled || s.envEnabled)
    {
        s.lfoEnabled = false;
        s.envEnabled = false;
    }
    else
    {
        s.lfoEnabled = s.lfoDepth > ModulationSettings::activityThreshold;
        s.envEnabled = s.envAmount > ModulationSettings::activityThreshold;
        // With both amounts at or below the threshold, neither source would come on, so the LFO is
        // enabled to make the toggle change something.
        if (! s.lfoEnabled && ! s.envEnabled)
            s.lfoEnabled = true;
    }
    setSettings (parameterID, s);
}

// Creates the engine record once per parameter. Without a store the range is unknown and nothing
// is created; attach calls this again for the settings that waited.
void zuModulationManager::ensureModulator (const juce::String& parameterID)
{
    auto* store = parameters;
    if (store == nullptr || engine.hasModulator (parameterID))
        return;

    // The engine gets the parameter's own range so that offsets are in its units. An ID the store
    // does not know still gets a record, with the range 0..1 and no parameter index.
    if (auto* parameter = store->getParameter (parameterID))
        engine.addModulator (parameterID, parameter->getNormalisableRange(), parameter->getParameterIndex());
    else
        engine.addModulator (parameterID, juce::NormalisableRange<float> (0.0f, 1.0f));
}

// The store pointer must be set before the loop, because ensureModulator reads it. The settings
// are sent again after each record is made, as they may have been set before it existed.
void zuModulationManager::attach (juce::AudioProcessorValueTreeState* parameterStore)
{
    parameters = parameterStore;
    attached = true;
    startTimerHz (30);

    // Held across the loop so the map cannot change during it; neither ensureModulator nor the
    // loop alters the map.
    const juce::ScopedLock sl (settingsLock);
    for (const auto& [parameterID, settings] : settingsMap)
    {
        ensureModulator (parameterID);
        engine.setModulatorSettings (parameterID, settings);
    }
}

void zuModulationManager::detach()
{
    stopTimer();
    clearRecordsAndControls();
}

float zuModulationManager::getNormalisedModulation (const juce::String& parameterID) const
{
    return engine.getNormalisedModulation (parameterID);
}

float zuModulationManager::getModulatedValue (const juce::String& parameterID) const
{
    auto* store = parameters;
    return attached && store != nullptr ? engine.getModulatedValue (parameterID, *store) : 0.0f;
}

// Adds the engine's offset to the unmodulated value in the parameter's units, limits the sum to
// the range and converts it to 0..1. In a linear range 0..200, a base of 50 and an offset of 10
// give 60 and so 0.3; a base of 190 and an offset of 30 stop at 200 and give 1. The middle, 0.5,
// stands in when the store, the parameter or a usable number is missing.
float zuModulationManager::getModulatedNormalisedValue (const juce::String& parameterID) const
{
    constexpr float centre = 0.5f;
    auto* store = parameters;
    if (store == nullptr)
        return centre;

    auto* raw = store->getRawParameterValue (parameterID);
    auto* parameter = store->getParameter (parameterID);
    if (raw == nullptr || parameter == nullptr)
        return centre;

    const auto base = raw->load();
    const auto offset = engine.getModulationOffset (parameterID);
    if (std::isnan (base) || std::isnan (offset))
        return centre;

    const auto& range = parameter->getNormalisableRange();
    const auto sum = base + offset;
    // The comparison is written so that a sum that is not a number, such as opposite infinities
    // added, fails it and lands on the range start instead of being passed on.
    const auto value = sum >= range.start ? std::min (sum, range.end) : range.start;
    return range.convertTo0to1 (value);
}

// Callers hold settingsLock. Identity goes by component, so registering a control twice keeps one
// entry; the result tells whether one was added. An entry whose component is gone reads as null
// and never blocks a new one.
template <typename Control>
bool zuModulationManager::addEntry (std::vector<ControlEntry<Control>>& list, Control* control)
{
    auto* component = &control->getModulationComponent();
    const auto present = std::any_of (list.begin(), list.end(), [component] (const auto& e)
                                      { return e.component.get() == component; });
    if (! present)
    {
        list.push_back ({ component, control });
        displaysStale = true;
    }
    return ! present;
}

// Callers hold settingsLock, and the control must still exist, since it is asked for its
// component. Entries whose component has died are dropped on the way.
template <typename Control>
void zuModulationManager::removeEntry (std::vector<ControlEntry<Control>>& list, Control* control)
{
    auto* component = &control->getModulationComponent();
    list.erase (std::remove_if (list.begin(), list.end(), [component] (const auto& e)
                                { return e.component.get() == nullptr || e.component.get() == component; }),
                list.end());
}

template <typename Control>
void zuModulationManager::compact (std::vector<ControlEntry<Control>>& list)
{
    list.erase (std::remove_if (list.begin(), list.end(), [] (const auto& e)
                                { return e.component.get() == nullptr; }),
                list.end());
}

// The handlers capture this, so the manager must outlive any call to them. The editor request is
// set even for a control without a parameter ID; the others need one.
void zuModulationManager::wireRequests (ModulatableControl& control)
{
    control.setModulationEditorRequest ([this] (const juce::String& id, const juce::String& name, juce::Rectangle<int> bounds)
                                        { requestModulationEditor (id, name, bounds); });

    const auto parameterID = control.getModulationParameterID();
    if (parameterID.isEmpty())
        return;

    // The ID is captured by value when wiring, so a control that later changes its parameter must
    // be registered again for these two to follow. The toggle below uses the ID the control passes
    // instead.
    control.setModulationCallbacks ([this, parameterID]
                                    { return engine.getNormalisedModulation (parameterID); },
                                    [this, parameterID]
                                    { return engine.isModulated (parameterID); });
    control.setModulationToggleRequest ([this] (const juce::String& id)
                                        { toggleModulation (id); });
}

// Sets no value callbacks: the low and high positions of a range control are pushed to it by
// refreshRangeControls.
void zuModulationManager::wireRequests (ModulatableRangeControl& control)
{
    control.setModulationEditorRequest ([this] (const juce::String& id, const juce::String& name, juce::Rectangle<int> bounds)
                                        { requestModulationEditor (id, name, bounds); });
    control.setModulationToggleRequest ([this] (const juce::String& id)
                                        { toggleModulation (id); });
}

// The entry is added under the lock, but the control is wired after it is released, so the
// control's code does not run while settingsLock is held. Registering again adds no entry but
// renews the handlers.
void zuModulationManager::registerSlider (ModulatableControl* control)
{
    if (control == nullptr)
        return;
    {
        const juce::ScopedLock sl (settingsLock);
        addEntry (sliders, control);
    }
    wireRequests (*control);
}

void zuModulationManager::registerTwoValueRotarySlider (ModulatableRangeControl* control)
{
    if (control == nullptr)
        return;
    {
        const juce::ScopedLock sl (settingsLock);
        addEntry (twoValueRotarySliders, control);
    }
    wireRequests (*control);
}

void zuModulationManager::registerTwoValueHorizontalSlider (ModulatableRangeControl* control)
{
    if (control == nullptr)
        return;
    {
        const juce::ScopedLock sl (settingsLock);
        addEntry (twoValueHorizontalSliders, control);
    }
    wireRequests (*control);
}

// Adds the control for display alone: the timer sets its properties and repaints it, but no
// editor, toggle or value handlers are installed.
void zuModulationManager::addDisplaySlider (ModulatableControl* control)
{
    if (control == nullptr)
        return;
    const juce::ScopedLock sl (settingsLock);
    addEntry (sliders, control);
}

// Takes the control off the refresh list; handlers installed by registerSlider are left as they
// are.
void zuModulationManager::unregisterSlider (ModulatableControl* control)
{
    if (control == nullptr)
        return;
    const juce::ScopedLock sl (settingsLock);
    removeEntry (sliders, control);
}

void zuModulationManager::notifyListeners (const juce::String& parameterID)
{
    listeners.call ([&parameterID] (Listener& l)
                    { l.modulationSettingsChanged (parameterID); });
}

void zuModulationManager::requestModulationEditor (const juce::String& parameterID, const juce::String& displayName, juce::Rectangle<int> screenBounds) const
{
    if (openModulationEditor)
        openModulationEditor (parameterID, displayName, screenBounds);
}

// The global values are always written, while inactive settings are left out, so an amount kept on
// a switched-off source is not saved.
std::unique_ptr<juce::XmlElement> zuModulationManager::createXml() const
{
    Section section;
    section.global = Section::Global { engine.getGlobalRate(), engine.getGlobalSmoothing(), engine.getGlobalTempoSync(), engine.getGlobalNoteValueIndex() };
    {
        const juce::ScopedLock sl (settingsLock);
        for (const auto& [parameterID, settings] : settingsMap)
            if (settings.isActive())
                section.records.emplace (parameterID, settings);
    }
    return writeSection (section);
}

// Reads into a Section without touching the manager or the engine. A missing Global element leaves
// global empty, which is different from one with missing attributes: those take the defaults given
// here. If an ID occurs twice, the later record wins.
zuModulationManager::Section zuModulationManager::readSection (const juce::XmlElement& xml)
{
    Section section;
    // Limiting happens in double precision before the conversion, so the cast to int stays in
    // range: a stored note index of 1e12 becomes 15, 7.9 becomes 7, and a missing one is 7.
    if (auto* global = xml.getChildByName ("Global"))
        section.global = Section::Global { (float) juce::jlimit (0.0, 99.0, finiteAttribute (*global, "rate", 1.0)),
                                           (float) juce::jlimit (0.0, 500.0, finiteAttribute (*global, "smoothing", 0.0)),
                                           global->getBoolAttribute ("tempoSync", false),
                                           (int) juce::jlimit (0.0, 15.0, finiteAttribute (*global, "noteValueIndex", 7.0)) };

    for (auto* child : xml.getChildWithTagNameIterator ("Parameter"))
    {
        const auto parameterID = child->getStringAttribute ("id");
        const juce::XmlElement* stored = nullptr;
        // The settings are the first child that is an element; text such as whitespace between
        // tags is passed over.
        for (auto* element : child->getChildIterator())
        {
            if (! element->isTextElement())
            {
                stored = element;
                break;
            }
        }
        if (parameterID.isEmpty() || stored == nullptr)
            continue;
        // A record is its attributes; whatever is nested below them means nothing here.
        juce::ValueTree tree (stored->getTagName());
        for (int i = 0; i < stored->getNumAttributes(); ++i)
            tree.setProperty (stored->getAttributeName (i), stored->getAttributeValue (i), nullptr);
        section.records.insert_or_assign (parameterID, ModulationSettings::fromValueTree (tree));
    }
    return section;
}

std::unique_ptr<juce::XmlElement> zuModulationManager::writeSection (const Section& section)
{
    auto xml = std::make_unique<juce::XmlElement> ("Modulation");
    if (section.global.has_value())
    {
        auto* global = xml->createNewChildElement ("Global");
        global->setAttribute ("rate", (double) section.global->rate);
        global->setAttribute ("smoothing", (double) section.global->smoothing);
        global->setAttribute ("tempoSync", section.global->tempoSync ? 1 : 0);
        global->setAttribute ("noteValueIndex", section.global->noteValueIndex);
    }

    // createXml has already dropped inactive records, but readSection keeps them, so the check is
    // needed for rebuildSection.
    for (const auto& [parameterID, settings] : section.records)
    {
        if (! settings.isActive())
            continue;
        auto* parameter = xml->createNewChildElement ("Parameter");
        parameter->setAttribute ("id", parameterID);
        // release is needed because the parent element takes ownership of the child and deletes
        // it.
        parameter->addChildElement (settings.toValueTree().createXml().release());
    }
    return xml;
}

// A round trip through Section: limits and defaults are applied, inactive records and unknown
// content fall away.
std::unique_ptr<juce::XmlElement> zuModulationManager::rebuildSection (const juce::XmlElement& xml)
{
    return writeSection (readSection (xml));
}

// A null or differently named element changes nothing. Otherwise the whole section is read before
// the old settings are cleared. Without a Global element the engine keeps its present global
// values, while the parameter settings are replaced in any case.
void zuModulationManager::restoreFromXml (const juce::XmlElement* xml)
{
    if (xml == nullptr || ! xml->hasTagName ("Modulation"))
        return;

    const auto section = readSection (*xml);
    if (const auto& global = section.global)
    {
        engine.setGlobalRate (global->rate);
        engine.setGlobalSmoothing (global->smoothing);
        engine.setGlobalTempoSync (global->tempoSync);
        engine.setGlobalNoteValueIndex (global->noteValueIndex);
    }

    clearAll();
    for (const auto& [parameterID, settings] : section.records)
        setSettings (parameterID, settings);
}

namespace
{
    // Physical pixels per unit of the component's own coordinates.
    float pixelsPerUnit (const juce::Component& component)
    {
        const auto* peer = component.getPeer();
        return juce::Component::getApproximateScaleFactorForComponent (&component) * juce::Desktop::getInstance().getGlobalScaleFactor()
               * (peer != nullptr ? (float) peer->getPlatformScaleFactor() : 1.0f);
    }
} // namespace

// Works on a copied list without the lock. The return value reports entries whose component has
// died, so that the caller can compact the real lists. The control's properties hold what was last
// drawn, and each tick compares against them.
bool zuModulationManager::refreshSliders (const SliderList& list)
{
    bool sawDead = false;
    for (const auto& entry : list)
    {
        // The control pointer is used only after this check, because it is valid only while its
        // component lives.
        auto* component = entry.component.get();
        if (component == nullptr)
        {
            sawDead = true;
            continue;
        }

        const auto parameterID = entry.control->getModulationParameterID();
        if (parameterID.isEmpty())
            continue;

        const bool active = hasModulation (parameterID);
        const auto value = active ? engine.getNormalisedModulation (parameterID) : 0.0f;
        const auto norm = active ? getModulatedNormalisedValue (parameterID) : 0.0f;
        // Stores this tick's position and yields the previous one. It runs before the early exits
        // below, so settling is judged against the last tick and not against the last drawing.
        const auto previousNorm = std::exchange (*entry.latestNorm, norm);

        using Control = ModulatableControl;
        auto& properties = component->getProperties();
        // The modulation itself is not drawn: kept fresh for the control, never a reason to repaint.
        if (active && differs (properties.getWithDefault (Control::modulationValueProperty, 0.0), value))
            properties.set (Control::modulationValueProperty, (double) value);

        const bool shown = properties.getWithDefault (Control::hasModulationProperty, false);
        // When modulation appears or vanishes the whole component changes its look, so all
        // properties are written at once and everything is repainted, without waiting for a
        // visible step.
        if (active != shown)
        {
            properties.set (Control::hasModulationProperty, active);
            properties.set (Control::modulationValueProperty, (double) value);
            properties.set (Control::modulatedNormProperty, (double) norm);
            component->repaint();
            continue;
        }
        if (! active)
            continue;

        // Moves below a visible step wait until they add up to one, or until the position settles,
        // so the last position is always drawn.
        const auto shownNorm = (float) (double) properties.getWithDefault (Control::modulatedNormProperty, 0.0);
        const auto arc = entry.control->getModulationArc();
        // The arc turns the display scale into the smallest step worth drawing, so a larger or
        // denser display can be given finer steps.
        const auto step = arc.has_value() ? arc->visibleStep (pixelsPerUnit (*component)) : displayTolerance;
        const auto moved = std::abs (norm - shownNorm);
        const bool settled = std::abs (norm - previousNorm) <= settledMove;
        // With a step of 0.01 and moves of 0.004 per tick, the third tick reaches 0.012 and is
        // drawn. If the position stops after one move, the next tick finds it settled and draws
        // the 0.004. Requiring moved above 0 ends the repaints once the final position is shown.
        if (! (moved >= step || (settled && moved > 0.0f)))
            continue;

        properties.set (Control::modulatedNormProperty, (double) norm);
        // An arc limits the repaint to the area between the old and new positions; without one the
        // changed area is unknown.
        if (arc.has_value())
            component->repaint (arc->areaBetween (shownNorm, norm));
        else
            component->repaint();
    }
    return sawDead;
}

// Hands both ends their state on every pass, including inactive with 0, and keeps no record of
// what was shown. An end without a parameter ID is skipped, so low and high can be modulated
// independently.
bool zuModulationManager::refreshRangeControls (const RangeList& list)
{
    bool sawDead = false;
    for (const auto& entry : list)
    {
        if (entry.component.get() == nullptr)
        {
            sawDead = true;
            continue;
        }

        auto display = [this] (const juce::String& parameterID, auto&& show)
        {
            if (parameterID.isEmpty())
                return;
            const bool active = hasModulation (parameterID);
            show (active, active ? getModulatedNormalisedValue (parameterID) : 0.0f);
        };
        auto* control = entry.control;
        display (control->getLowParameterID(), [control] (bool active, float norm)
                 { control->setLowModulationDisplay (active, norm); });
        display (control->getHighParameterID(), [control] (bool active, float norm)
                 { control->setHighModulationDisplay (active, norm); });
    }
    return sawDead;
}

// Takes copies under the lock and refreshes after releasing it, so controls can be registered or
// removed meanwhile without disturbing the loops.
void zuModulationManager::timerCallback()
{
    SliderList sliderCopy;
    RangeList rotaryCopy, horizontalCopy;
    {
        const juce::ScopedLock sl (settingsLock);
        const bool anyActive = std::any_of (settingsMap.begin(), settingsMap.end(), [] (const auto& entry)
                                            { return entry.second.isActive(); });
        // The flag is taken and cleared first, whether or not anything is active. After the last
        // modulation is removed it allows one more pass, which clears the displays; later ticks
        // then return here until something changes.
        if (! std::exchange (displaysStale, false) && ! anyActive)
            return;
        sliderCopy = sliders;
        rotaryCopy = twoValueRotarySliders;
        horizontalCopy = twoValueHorizontalSliders;
    }

    // Every list is refreshed before any is compacted; a dead entry in one compacts all three.
    const bool deadSliders = refreshSliders (sliderCopy);
    const bool deadRotary = refreshRangeControls (rotaryCopy);
    const bool deadHorizontal = refreshRangeControls (horizontalCopy);
    if (! (deadSliders || deadRotary || deadHorizontal))
        return;

    const juce::ScopedLock sl (settingsLock);
    compact (sliders);
    compact (twoValueRotarySliders);
    compact (twoValueHorizontalSliders);
}
} // namespace zu::modulation
