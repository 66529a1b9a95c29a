/*
 * Draws an animated field of flow lines whose position, scale, rotation and strength follow the
 * plugin's parameter values. A timer tick on the message thread smooths those values, copies them
 * into a snapshot under snapshotLock and, when the picture would visibly change, raises a flag.
 * The worker thread polls that flag, traces and rasterises the snapshot into the back buffer, then
 * swaps the buffers under bufferLock. A later tick repaints just the area that swap changed, and
 * paint blits the front image and adds what follows the live state. Settings, seeds and panel
 * areas belong to the message thread, so the worker gets them only as snapshot copies.
 */
#include "gui/visual/ParameterArtComponent.h"

#include "gui/widgets/ThemeColours.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

#include <chrono>
#include <cmath>

namespace zu::gui
{
namespace
{
    // No id is 0, because JUCE reports 0 when a menu is dismissed, and that must fall through to
    // the default case of handleMenuResult.
    enum MenuIds
    {
        seedCountId = 12,
        clearSeedsId = 22,
        addSeedHelpId = 30,
        moveSeedHelpId = 31,
        removeSeedHelpId = 32,
        flowSettingsId = 200,
        metricsId = 300
    };

    constexpr float degreesToRadians = 0.0174532924f;
    // The share of the remaining distance covered per tick, whatever the tick's real length. After
    // 17 ticks, about 0.7 s at 40 ms, half of a jump is left (0.96^17 is about 0.5).
    constexpr float smoothingPerTick = 0.04f;

    // Keeps the clocks small enough for a float to still resolve the tiny step of one tick. One
    // subtraction suffices while a step adds less than 1000: 1000.3 becomes 0.3.
    void wrapPhase (float& phase)
    {
        if (phase > 1000.0f)
            phase -= 1000.0f;
    }

    // From 0 towards 100 the first tick gives 4 and the second 7.84, so steps shrink and the goal
    // is neared without overshoot.
    float approach (float current, float goal) { return current + (goal - current) * smoothingPerTick; }

    // How far a smoothed value may move before the lines visibly do: about a quarter pixel at the
    // far edge of the view. Smaller moves wait for the next animation step, so a smoothing tail
    // traces no frames of its own.
    struct FrameTolerance
    {
        // A pointer to member lets frameDue check every smoothed field in one loop; a new smoothed
        // field that should trigger frames needs a row in the table below.
        float ArtFrameState::*field;
        float amount;
    };
    // Offsets are in pixels, while rotation and scale act over distance: 2.0e-4 moves a point 1000
    // pixels from the pivot by 0.2 pixel. The clocks and the level are left out on purpose, as
    // they wait for animationStepMs.
    constexpr FrameTolerance frameTolerances[] = {
        { &ArtFrameState::offsetX, 0.25f },
        { &ArtFrameState::offsetY, 0.25f },
        { &ArtFrameState::rotation, 2.0e-4f },
        { &ArtFrameState::scale, 2.0e-4f },
        { &ArtFrameState::fieldStrength, 1.0e-4f },
        { &ArtFrameState::fieldFrequency, 1.0e-4f },
    };
} // namespace

ParameterArtComponent::ParameterArtComponent (zuCustomLookAndFeel& lf)
    : lookAndFeel (lf)
{
    setOpaque (false);
    // nextFloat lies in [0, 1), so the offset lies in [-1, 1), and two views start at different
    // points of the animation.
    settings.timeOffset = 2.0f * juce::Random().nextFloat() - 1.0f;
    if (! workerRunning.load())
    {
        // Cleared before the thread starts, since workerLoop ends at once if it finds the flag
        // set. Starting in the constructor body also means that every member the worker uses is
        // already built.
        exitRequested.store (false);
        workerRunning.store (true);
        worker = std::thread ([this]
                              { workerLoop(); });
    }
}

ParameterArtComponent::~ParameterArtComponent()
{
    // The window holds a pointer to this view's settings, so it has to go while they still exist.
    // The SafePointer is null if the window was already deleted.
    if (auto* window = settingsWindow.getComponent())
        delete window;
    stopTimer();
    // The worker traces and draws from this view's members: joined before any of them goes. It
    // looks at the flag before every line, so the join waits for one line at most.
    exitRequested.store (true);
    renderRequested.store (true);
    if (worker.joinable())
        worker.join();
    workerRunning.store (false);
}

void ParameterArtComponent::setValueTreeState (juce::AudioProcessorValueTreeState* store)
{
    parameterStore = store;
    // No list has -1 entries, so the next computation rebuilds the parameter pointers even if the
    // new store has as many parameters as the old one.
    listedParameterCount = -1;
    computeParameterTargets();
    startTimer (timerIntervalMs);
}

void ParameterArtComponent::setMode (int mode)
{
    if (mode == displayMode)
        return;
    displayMode = mode;
    repaint();
}

void ParameterArtComponent::setPanelAreas (const std::vector<juce::Rectangle<int>>& areas)
{
    if (areas == panelAreas)
        return;
    panelAreas = areas;
    // The clip region is rebuilt lazily by the next paint, but the free area is stored at once
    // because the worker reads its own copy. Both derive from panelAreas, which must be assigned
    // first.
    clipDirty = true;
    storeFreeArea();
    repaint();
}

void ParameterArtComponent::setOutputLevel (float newLevel)
{
    level = newLevel;
    // Holds the peak until timerCallback requests a frame or finds the view hidden, and then drops
    // back to the current level.
    frameLevel = std::max (frameLevel, newLevel);
}

void ParameterArtComponent::computeParameterTargets()
{
    if (parameterStore == nullptr)
        return;
    // The ranged parameters and their weights depend only on the processor's list, so they are
    // worked out again only when that list changes.
    const auto& all = parameterStore->processor.getParameters();
    if (all.size() != listedParameterCount)
    {
        listedParameterCount = all.size();
        rangedParameters.clear();
        parameterWeights.clear();
        for (auto* parameter : all)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                // Counts ranged parameters only, so a parameter's weights follow from its place
                // among them. The differing frequencies and phases give each one its own fixed mix
                // over the six targets; reordering the list changes the picture.
                const auto i = (double) rangedParameters.size();
                rangedParameters.push_back (ranged);
                parameterWeights.push_back ({ std::sin (0.13 * i), std::sin (0.17 * i + 1.7), std::cos (0.11 * i + 3.1), std::sin (0.19 * i + 4.8), std::cos (0.23 * i + 6.2), std::sin (0.07 * i + 7.9) });
            }
    }
    double sums[6] {};
    const auto n = rangedParameters.size();
    for (size_t i = 0; i < n; ++i)
    {
        // JUCE parameter values are normalised to 0..1, so no parameter adds more than the size of
        // its weight to a sum.
        const auto v = (double) rangedParameters[i]->getValue();
        const auto& w = parameterWeights[i];
        for (size_t k = 0; k < 6; ++k)
            sums[k] += v * w[k];
    }
    // Weights have mixed signs, so their sum tends to grow with the square root of the count;
    // dividing by that keeps the picture's range similar for few and many parameters. With none,
    // the sums stay 0 and the targets become offset 0, scale 1, rotation 0, strength 0.75 and
    // frequency 0.95.
    const auto k = n > 0 ? 1.0 / std::sqrt ((double) n) : 1.0;
    targets.offsetX = (float) (600.0 * k * sums[0]);
    targets.offsetY = (float) (600.0 * k * sums[1]);
    targets.scale = (float) (0.65 * (k * sums[2] + 1.0) + 0.35);
    targets.rotation = (float) (2.0 * k * sums[3]);
    targets.strength = (float) (0.6 * (k * sums[4] + 1.0) + 0.15);
    targets.frequency = (float) (0.45 * (k * sums[5] + 1.0) + 0.5);
}

void ParameterArtComponent::timerCallback()
{
    const auto now = millisecondCounter();
    // The first tick has no predecessor and assumes 50 ms. The unsigned difference stays right
    // when the millisecond counter wraps round.
    const auto dt = lastTickMs == 0 ? 0.05f : (float) (now - lastTickMs) / 1000.0f;
    lastTickMs = now;

    computeParameterTargets();
    // The order must match currents below, as the loop pairs them by index. The scale influence
    // blends around 1: target 1.5, influence 0.5 and scale 2 give (0.5 * 0.5 + 1) * 2 = 2.5, and
    // influence 0 leaves just the scale setting.
    const float goals[] = {
        settings.positionInfluence * targets.offsetX + settings.offsetX,
        settings.positionInfluence * targets.offsetY + settings.offsetY,
        settings.rotationInfluence * targets.rotation + settings.rotationDegrees * degreesToRadians,
        ((targets.scale - 1.0f) * settings.scaleInfluence + 1.0f) * settings.scale,
        targets.strength,
        targets.frequency,
    };
    float* currents[] = { &currentOffsetX, &currentOffsetY, &currentRotation, &currentScale, &fieldStrength, &fieldFrequency };
    // The first tick jumps straight to the goals, so the view does not glide in from its default
    // values.
    for (size_t i = 0; i < 6; ++i)
        *currents[i] = firstTick ? goals[i] : approach (*currents[i], goals[i]);
    firstTick = false;
    // Worked out once per tick, after smoothing, and carried in the state so that they always
    // match its rotation.
    rotationCos = std::cos (currentRotation);
    rotationSin = std::sin (currentRotation);

    // Scaled by real elapsed time, so a late tick does not slow the animation. A 40 ms tick adds
    // 0.018 to time and 0.0072 to seedTime.
    time += dt * 0.015f * 30.0f;
    seedTime += dt * 0.003f * 60.0f;
    wrapPhase (time);
    wrapPhase (seedTime);

    const auto bounds = getLocalBounds().toFloat();
    // A very small view makes this width or height zero or negative; workerLoop checks for that
    // and traces nothing.
    engineArea = { bounds.getX() + 10.0f, bounds.getY(), bounds.getWidth() - 20.0f, bounds.getHeight() - 5.0f };
    const auto x0 = engineArea.getX(), y0 = engineArea.getY(), w = engineArea.getWidth(), h = engineArea.getHeight();
    // A 40 ms tick raises 100 * time by about 1.8, so the integer handed to unit changes from tick
    // to tick. The pivot of modes 3 and 4 moves with it, and as frameDue compares pivots exactly,
    // those modes can request a frame at every tick instead of every animationStepMs.
    const auto r1 = FlowLineEngine::unit ((std::uint32_t) (std::int64_t) (100.0f * time));
    const auto r2 = FlowLineEngine::unit ((std::uint32_t) (std::int64_t) (100.0f * time + 1000.0f));
    switch (settings.pivotMode)
    {
        case 0:
            pivot = {};
            break;
        case 2:
            pivot = { x0 + settings.pivotX, y0 + settings.pivotY };
            break;
        case 3:
            pivot = { x0 + r1 * w, y0 + r2 * h };
            break;
        case 4:
            // Scaled by a fixed size and not by the view's, so this pivot may lie outside a
            // smaller view.
            pivot = { r1 * 1920.0f, r2 * 1080.0f };
            break;
        default:
            pivot = engineArea.getCentre();
            break;
    }

    FrameInputs next { liveState (engineArea), getLocalBounds(), ThemeColours::getInstance().parameterArtColour, frameBackground(), pixelScale.load() };
    // liveState fills in the momentary level; the traced frame takes the held peak instead.
    next.state.level = frameLevel;
    {
        // Written at every tick, before the request flag is raised, so a worker that sees the flag
        // finds this tick's state or a newer one.
        const std::lock_guard<std::mutex> lock (snapshotLock);
        snapshot = next.state;
        snapshotBounds = next.bounds;
        snapshotColour = next.colour;
        snapshotBackground = next.background;
    }

    // Only a newly published image changes what paint shows.
    if (imagePublished.exchange (false))
        repaintChangedArea();
    if (! shouldRender())
        frameLevel = level; // no frame is drawn while hidden, so none holds the peaks meanwhile
    else if (frameDue (next, now))
    {
        // Becomes the reference for frameDue. Comparing with the last requested frame, not the
        // last tick, lets slow drifts add up until they pass a tolerance.
        requestedInputs = std::move (next);
        requestedAtMs = now;
        frameLevel = level;
        ++requestedFrames;
        // A flag and not a queue: requests made while the worker is busy merge into one, which
        // then draws the newest snapshot.
        renderRequested.store (true);
    }
}

bool ParameterArtComponent::frameDue (const FrameInputs& next, juce::uint32 now) const
{
    // With ticks of 40 ms, a step of 250 ms is reached at the seventh tick, after 280 ms.
    if (! requestedInputs.has_value() || now - requestedAtMs >= (juce::uint32) animationStepMs)
        return true;
    const auto& last = *requestedInputs;
    if (next.bounds != last.bounds || next.colour != last.colour || next.background != last.background || next.pixelScale != last.pixelScale)
        return true;
    const auto& a = next.state;
    const auto& b = last.state;
    // Compared exactly, because these change by user action or layout and should show at the next
    // tick, not at the next animation step.
    if (a.settings != b.settings || a.area != b.area || a.pivot != b.pivot)
        return true;
    for (const auto& t : frameTolerances)
        if (std::abs (a.*t.field - b.*t.field) > t.amount)
            return true;
    return false;
}

// Gathers the message thread's current values. The tick passes engineArea and paint passes its own
// inset area, but the pivot is in both cases the one from the last tick.
ArtFrameState ParameterArtComponent::liveState (juce::Rectangle<float> area) const
{
    ArtFrameState st;
    st.offsetX = currentOffsetX;
    st.offsetY = currentOffsetY;
    st.scale = currentScale;
    st.rotation = currentRotation;
    st.fieldStrength = fieldStrength;
    st.fieldFrequency = fieldFrequency;
    st.rotationCos = rotationCos;
    st.rotationSin = rotationSin;
    st.time = time;
    st.seedTime = seedTime;
    st.level = level;
    st.settings = settings;
    st.area = area;
    st.pivot = pivot;
    return st;
}

juce::Colour ParameterArtComponent::frameBackground() const
{
    // The editor fills the free area with the tab background; the noise visualisation is drawn
    // under the lines, so while it shows the frame must stay transparent.
    const auto tab = lookAndFeel.tabBackgroundColour;
    // The default colour is fully transparent, which makes rasteriseLines choose an ARGB image.
    return tab.isOpaque() && settings.noiseVisualisation == 0 ? tab : juce::Colour();
}

bool ParameterArtComponent::drawsLiveInPaint() const
{
    // These follow the live state in paint itself, so they change everywhere at every tick.
    return showMetrics || settings.noiseVisualisation != 0 || (settings.mode != 1 && ! manualSeeds.empty());
}

// Unlike clipRegion this leaves out the margins, so it may cover slightly more than paint draws.
juce::RectangleList<int> ParameterArtComponent::freeArea() const
{
    juce::RectangleList<int> area (getLocalBounds());
    for (const auto& panel : panelAreas)
        area.subtract (panel);
    return area;
}

void ParameterArtComponent::storeFreeArea()
{
    auto area = freeArea();
    const std::lock_guard<std::mutex> lock (snapshotLock);
    // The list is built before the lock and swapped in, so the worker waits only for the swap; the
    // old list is freed after the lock is released.
    snapshotFreeArea.swapWith (area);
}

void ParameterArtComponent::repaintChangedArea()
{
    // Once more after the live drawing ends, so that what it left on screen goes too.
    const auto live = drawsLiveInPaint();
    const auto wholeArea = live || drewLiveAtLastRepaint;
    drewLiveAtLastRepaint = live;
    juce::RectangleList<int> area;
    {
        const std::lock_guard<std::mutex> lock (bufferLock);
        // The swap empties changedArea, so later buffer swaps start collecting afresh. It is taken
        // even when the whole area gets repainted, or the next tick would repaint it again.
        area.swapWith (changedArea);
    }
    if (wholeArea)
        area = freeArea();
    // Can be empty: the worker adds its area before it raises imagePublished, so an earlier tick
    // may already have taken the area that belongs to this flag.
    if (! area.isEmpty())
        repaintArea (area);
}

void ParameterArtComponent::repaintArea (const juce::RectangleList<int>& area)
{
    for (const auto& r : area)
        repaint (r);
}

juce::RectangleList<int> ParameterArtComponent::areaChangedBySwap (int front, int back, juce::RectangleList<int> free) const
{
    // Where either image has ink the screen changes with the swap; elsewhere both are empty. The
    // worker owns both images' ink and scales, so this needs no lock.
    const auto& shown = lineInk[(size_t) front];
    const auto& next = lineInk[(size_t) back];
    // With no earlier image, or another size, scale or background, any pixel may differ, so the
    // whole free area counts as changed. This also guarantees the equal grids that addInkOf
    // requires.
    if (! lineImages[(size_t) front].isValid() || ! shown.sameGridAs (next)
        || lineImageScales[(size_t) front] != lineImageScales[(size_t) back]
        || lineBackgrounds[(size_t) front] != lineBackgrounds[(size_t) back])
        return free;
    auto tiles = shown;
    tiles.addInkOf (next);
    // Tiles are measured in image pixels: at scale 2 a tile of 64 pixels covers 32 units of the
    // view.
    const auto inked = tiles.toArea (lineImageScales[(size_t) back]);
    // With ink everywhere the free area's own rectangles are fewer than those cut along the tiles,
    // and each rectangle costs the window system a clear and a copy of its own.
    auto uncovered = free;
    uncovered.subtract (inked);
    if (uncovered.isEmpty())
        return free;
    free.clipTo (inked);
    free.consolidate();
    return free;
}

void ParameterArtComponent::workerLoop()
{
    while (! exitRequested.load())
    {
        // Cleared before the snapshot is read, so a request that arrives during this pass stays
        // set and leads to another one.
        if (! renderRequested.exchange (false))
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            continue;
        }
        ArtFrameState st;
        juce::Rectangle<int> bounds;
        juce::RectangleList<int> free;
        juce::Colour colour, background;
        {
            const std::lock_guard<std::mutex> lock (snapshotLock);
            st = snapshot;
            bounds = snapshotBounds;
            free = snapshotFreeArea;
            colour = snapshotColour;
            background = snapshotBackground;
        }
        if (st.area.getWidth() <= 0.0f || st.area.getHeight() <= 0.0f)
            continue;
        // Only this thread writes the two indices, and paint reads just the front image, so the
        // back buffer can be filled without a lock.
        const auto back = backIndex.load();
        if (! engine.renderFlowLines (st, lineBuffers[(size_t) back], &exitRequested))
            continue;
        rasteriseLines (lineBuffers[(size_t) back], back, bounds, colour, background, st.level);
        // An exit request can stop the drawing midway, and a half-drawn image must not be swapped
        // in.
        if (exitRequested.load())
            break;
        // Has to follow the rasterising and precede areaChangedBySwap, which compares this ink
        // with the front image's.
        lineInk[(size_t) back].scan (lineImages[(size_t) back], background);
        // Worked out here so that a tick only repaints it; areas of swaps no tick has taken yet add up.
        const auto changed = areaChangedBySwap (frontIndex.load(), back, std::move (free));
        {
            // paint holds the same lock during its blit, so the swap waits for it and the worker
            // never draws into an image that is being shown.
            const std::lock_guard<std::mutex> lock (bufferLock);
            backIndex.store (frontIndex.load());
            frontIndex.store (back);
            changedArea.add (changed);
        }
        imagePublished.store (true);
        completedPasses.fetch_add (1);
    }
}

void ParameterArtComponent::rasteriseLines (const FlowLineBuffer& buffer, int index, juce::Rectangle<int> bounds, juce::Colour colour, juce::Colour background, float lineLevel)
{
    // At the display's pixel scale, so the blit in paint is 1:1 and the lines stay as sharp as stroked.
    const auto scale = pixelScale.load();
    const auto w = std::max (1, juce::roundToInt ((float) bounds.getRight() * scale));
    const auto h = std::max (1, juce::roundToInt ((float) bounds.getBottom() * scale));
    const auto format = background.isOpaque() ? juce::Image::RGB : juce::Image::ARGB;
    auto& image = lineImages[(size_t) index];
    if (! image.isValid() || image.getWidth() != w || image.getHeight() != h || image.getFormat() != format)
        image = juce::Image (format, w, h, false, juce::SoftwareImageType());
    // Needed in both cases: a reused image still holds an older frame's lines, and a new one is
    // created without clearing its pixels.
    image.clear (image.getBounds(), format == juce::Image::RGB ? background : juce::Colour());
    lineImageScales[(size_t) index] = scale;
    lineBackgrounds[(size_t) index] = format == juce::Image::RGB ? background : juce::Colour();
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // Goes by the mode stored in the buffer, as the live settings may have changed since the
    // trace.
    if (buffer.mode == 1)
        engine.drawSmoothedFlowLines (g, buffer, colour, lineLevel, &exitRequested);
    else
        engine.drawFlowLines (g, buffer, colour, lineLevel, &exitRequested);
}

void ParameterArtComponent::resized()
{
    clipDirty = true;
    storeFreeArea();
}

void ParameterArtComponent::paint (juce::Graphics& g)
{
    if (parameterStore == nullptr)
        return;
    const auto started = juce::Time::getHighResolutionTicks();

    const auto s = lookAndFeel.uiScale;
    const auto inset = 10.0f * s + 2.0f;
    const auto bounds = getLocalBounds().toFloat();
    // Matches the margins of updateClipRegion: at uiScale 1 a view of 800 by 600 leaves 776 by
    // 591. That method truncates to whole pixels, so at fractional scales the two can differ by
    // less than one.
    const juce::Rectangle<float> area (bounds.getX() + inset, bounds.getY() + 2.0f, bounds.getWidth() - 2.0f * inset, bounds.getHeight() - 4.0f - 5.0f * s);
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;
    const auto colour = ThemeColours::getInstance().parameterArtColour;
    updateClipRegion();
    // A promise holds for one paint only, so it is taken and reset together.
    const auto promised = std::exchange (opaqueAreaPromised, false);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (clipRegion);
        const auto live = liveState (area);
        // The worker draws its next image at this scale, and frameDue requests that frame as soon
        // as it sees the change. The lower limit keeps the division by the scale in blitFrame
        // finite.
        pixelScale.store (std::max (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor()));
        bool opaqueFrame = false;
        {
            // Held until the blit is done, so that the front image, its scale and its format
            // belong to the same frame.
            const std::lock_guard<std::mutex> lock (bufferLock);
            const auto front = (size_t) frontIndex.load();
            const auto& image = lineImages[front];
            opaqueFrame = image.isValid() && image.getFormat() == juce::Image::RGB;
            // The worker swapped in a transparent frame after the editor left this area unfilled.
            if (promised && ! opaqueFrame)
                g.fillAll (lookAndFeel.tabBackgroundColour);
            if (! opaqueFrame)
                engine.drawNoiseVisualisation (g, area, colour, live);
            // The noise visualisation leaves a translucent colour set, and a blit takes its opacity.
            g.setOpacity (1.0f);
            if (image.isValid())
                blitFrame (g, image, lineImageScales[front]);
        }
        // An opaque frame was traced before the noise visualisation was switched on and would hide
        // it; until the next frame it goes on top.
        if (opaqueFrame)
            engine.drawNoiseVisualisation (g, area, colour, live);
        if (settings.mode != 1)
        {
            engine.drawSeedLines (g, manualSeeds, colour, live);
            FlowLineEngine::drawSeedHandles (g, manualSeeds, colour);
        }
    }

    lastPaintMs = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - started) * 1000.0;
    ++paintCount;
    // A plain mean over the first 100 paints, then a moving one in which each paint weighs 1/100.
    // Paints of 2 ms and 4 ms give 2 + (4 - 2) / 2 = 3.
    averagePaintMs += (lastPaintMs - averagePaintMs) / std::min (paintCount, 100);
    // Every hundredth paint restarts the maximum, so one old spike does not stay on show forever.
    if (lastPaintMs > maxPaintMs || paintCount % 100 == 0)
        maxPaintMs = lastPaintMs;
    // Drawn after the clock is read, so the panel's own cost is not counted, and outside the saved
    // clip, so panel areas do not cut it.
    if (showMetrics)
        paintMetrics (g);
}

void ParameterArtComponent::updateClipRegion()
{
    if (! clipDirty)
        return;
    const auto s = lookAndFeel.uiScale;
    const auto b = getLocalBounds();
    const auto side = 2 + static_cast<int> (10.0f * s);
    clipRegion = juce::RectangleList<int> ({ b.getX() + side, b.getY() + 2, b.getWidth() - 2 * side, b.getHeight() - static_cast<int> (5.0f * s) - 4 });
    for (const auto& panel : panelAreas)
        clipRegion.subtract (panel);
    clipDirty = false;
}

juce::RectangleList<int> ParameterArtComponent::getOpaqueArea()
{
    // What paint's own checks would skip, it does not cover either.
    const auto s = lookAndFeel.uiScale;
    const auto inset = 10.0f * s + 2.0f;
    if (parameterStore == nullptr || ! isVisible() || (float) getWidth() <= 2.0f * inset || (float) getHeight() <= 4.0f + 5.0f * s)
        return {};
    {
        const std::lock_guard<std::mutex> lock (bufferLock);
        const auto& image = lineImages[(size_t) frontIndex.load()];
        if (! image.isValid() || image.getFormat() != juce::Image::RGB)
            return {};
    }
    updateClipRegion();
    // Tells the next paint that the returned area was not filled beforehand, so paint fills it
    // itself if the front image has turned transparent by then.
    opaqueAreaPromised = true;
    return clipRegion;
}

void ParameterArtComponent::blitFrame (juce::Graphics& g, const juce::Image& image, float imageScale) const
{
    // One blit per free rectangle that needs painting: JUCE clips a blit through an edge table of
    // the whole image less everything outside the clip, which for the full frame means the panels
    // and every unchanged tile, and costs more than the copy itself.
    const auto clipBounds = g.getClipBounds();
    for (const auto& r : clipRegion)
    {
        const auto part = r.getIntersection (clipBounds);
        if (part.isEmpty())
            continue;
        // Rounded outwards so no edge pixel is lost: 10 to 15 units at scale 1.5 are pixels 15 to
        // 22.5, taken as 15 to 23; the clip cuts the excess. The intersection matters when the
        // view has grown since the image was drawn.
        const auto source = (part.toFloat() * imageScale).getSmallestIntegerContainer().getIntersection (image.getBounds());
        if (! source.isEmpty())
            g.drawImageTransformed (image.getClippedImage (source),
                                    juce::AffineTransform::translation ((float) source.getX(), (float) source.getY()).scaled (1.0f / imageScale));
    }
}

void ParameterArtComponent::paintMetrics (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRoundedRectangle (5.0f, h - 48.0f, 240.0f, 38.0f, 4.0f);
    g.setColour (juce::Colours::white);
    g.setFont (11.0f);
    // The line and step figures are the configured ones, not counts from the frame on screen.
    const auto text = juce::String::formatted ("Paint: %.2f ms (avg: %.2f, max: %.2f)\nLines: %d, Steps: %d-%d [BG Thread]", lastPaintMs, averagePaintMs, maxPaintMs, settings.lineCount, settings.stepsMin, settings.stepsMax);
    g.drawFittedText (text, 10, getHeight() - 45, 230, 32, juce::Justification::topLeft, 2);
}

// Returns -1 if no seed is closer than the radius; a seed exactly at the radius does not count,
// and of two equally near ones the earlier wins.
int ParameterArtComponent::nearestSeed (juce::Point<float> p, float radius) const
{
    int best = -1;
    auto bestDistance = radius;
    for (size_t i = 0; i < manualSeeds.size(); ++i)
    {
        const auto d = manualSeeds[i].getDistanceFrom (p);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = (int) i;
        }
    }
    return best;
}

void ParameterArtComponent::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    const auto p = e.position;
    if (e.mods.isRightButtonDown())
    {
        // Away from every seed the right button opens the view's menu, the one way to its flow settings.
        const auto seed = nearestSeed (p, 20.0f);
        if (seed < 0)
        {
            showContextMenu (buildContextMenu());
            return;
        }
        manualSeeds.erase (manualSeeds.begin() + seed);
        repaint();
        return;
    }
    // A press on a seed picks it up for mouseDrag. Elsewhere it adds a seed and leaves draggedSeed
    // at -1, so the rest of that gesture moves nothing.
    draggedSeed = nearestSeed (p, 15.0f);
    if (draggedSeed < 0)
    {
        manualSeeds.push_back (p);
        repaint();
    }
}

void ParameterArtComponent::mouseDrag (const juce::MouseEvent& e)
{
    // The list can shrink while an index is held, for instance through Clear Seeds, so the upper
    // bound is checked as well.
    if (draggedSeed < 0 || draggedSeed >= (int) manualSeeds.size())
        return;
    manualSeeds[(size_t) draggedSeed] = e.position;
    repaint();
}

void ParameterArtComponent::mouseUp (const juce::MouseEvent&) { draggedSeed = -1; }

juce::PopupMenu ParameterArtComponent::buildContextMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (flowSettingsId, "Flow Settings...");
    menu.addSeparator();
    menu.addItem (metricsId, showMetrics ? "Performance Metrics: ON" : "Performance Metrics: OFF", true, showMetrics);
    menu.addSeparator();
    menu.addSectionHeader ("Manual Seeds");
    menu.addItem (seedCountId, "Seeds: " + juce::String ((int) manualSeeds.size()), false);
    menu.addItem (clearSeedsId, "Clear Seeds", ! manualSeeds.empty());
    menu.addSeparator();
    menu.addSectionHeader ("Controls");
    menu.addItem (addSeedHelpId, "Left click: Add seed", false);
    menu.addItem (moveSeedHelpId, "Left drag: Move seed", false);
    menu.addItem (removeSeedHelpId, "Right click: Remove seed", false);
    return menu;
}

void ParameterArtComponent::showContextMenu (juce::PopupMenu menu)
{
    // The menu returns at once and answers later, when this view may already be gone; the
    // SafePointer is null by then.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                        [safe = juce::Component::SafePointer<ParameterArtComponent> (this)] (int result)
                        {
                            if (safe != nullptr)
                                safe->handleMenuResult (result);
                        });
}

void ParameterArtComponent::handleMenuResult (int itemId)
{
    switch (itemId)
    {
        case flowSettingsId:
            openFlowSettings();
            break;
        case metricsId:
            showMetrics = ! showMetrics;
            // Restarts the statistics, so the figures cover the time since the switch and the
            // average starts again from its first paint.
            paintCount = 0;
            maxPaintMs = averagePaintMs = 0.0;
            repaint();
            break;
        case clearSeedsId:
            manualSeeds.clear();
            repaint();
            break;
        default:
            break;
    }
}

void ParameterArtComponent::openFlowSettings()
{
    // At most one settings window exists per view; asking again brings the open one forward.
    if (auto* window = settingsWindow.getComponent())
    {
        window->toFront (true);
        return;
    }
    // The window works on this view's own settings, so a change reaches the worker through the
    // next tick's snapshot. The callback may outlive the view, hence the SafePointer.
    settingsWindow = new FlowSettingsWindow (
        &settings, [safe = juce::Component::SafePointer<ParameterArtComponent> (this)]
        {
        if (safe != nullptr)
            safe->repaint(); },
        &lookAndFeel);
}

ArtFrameState ParameterArtComponent::copySnapshot() const
{
    const std::lock_guard<std::mutex> lock (snapshotLock);
    return snapshot;
}

// The lock ties the index to its buffer; without it a swap in between could leave this reading the
// buffer the worker is writing.
bool ParameterArtComponent::isFrontBufferReady() const
{
    const std::lock_guard<std::mutex> lock (bufferLock);
    return lineBuffers[(size_t) frontIndex.load()].ready;
}

int ParameterArtComponent::getFrontLineCount() const
{
    const std::lock_guard<std::mutex> lock (bufferLock);
    return (int) lineBuffers[(size_t) frontIndex.load()].lines.size();
}
} // namespace zu::gui
