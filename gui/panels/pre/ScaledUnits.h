#pragma once

#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
// The pre-stage panels' layout units: u(k) is k x s truncated on its own, and the look-and-feel's
// button, knob and wide-knob sizes scaled the same way (base numbers without a look-and-feel).
struct ScaledUnits
{
    explicit ScaledUnits (const zuCustomLookAndFeel* lf)
        : s (lf != nullptr ? lf->uiScale : 1.0f)
        , button ((*this) (lf != nullptr ? lf->smallButtonSize : 22.0f))
        , knob ((*this) (lf != nullptr ? lf->knobSize : 60.0f))
        , wideWidth ((*this) (lf != nullptr ? lf->wideKnobWidth : 100.0f))
        , wideHeight ((*this) (lf != nullptr ? lf->wideKnobHeight : 90.0f))
    {
    }

    int operator() (float k) const noexcept { return static_cast<int> (k * s); }

    float s;
    int button, knob, wideWidth, wideHeight;
};
} // namespace zu::gui
