#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/widgets/EmbeddedResources.h"

#include <functional>

namespace zu::gui::brand
{
inline constexpr const char* makerName = "quorvand lumetra";
inline constexpr const char* websiteUrl = "https://quorvand-lumetra.example.com";
inline constexpr const char* chatInviteUrl = "https://quorvand-lumetra.example.com/chat";
inline constexpr const char* supportMailUrl = "mailto:support@quorvand-lumetra.example.com";
inline constexpr const char* ircServer = "irc.quorvand-lumetra.example.com";
inline constexpr const char* ircChannel = "#velmoric";

inline juce::String ircUrl() { return juce::String ("irc://") + ircServer + "/" + juce::String (ircChannel).substring (1); }

// How the links leave the program; the header and the About box hold a copy that tests replace.
using LinkOpener = std::function<void (const juce::URL&)>;
inline void openInBrowser (const juce::URL& url) { url.launchInDefaultBrowser(); }

// The maker's link button: it opens its address through the opener rather than by itself.
inline void setUpMakerLink (juce::HyperlinkButton& link, const LinkOpener& opener)
{
    link.setButtonText (makerName);
    link.setTooltip (websiteUrl);
    link.onClick = [&opener]
    {
        if (opener)
            opener (juce::URL (websiteUrl));
    };
}

// The title face of the header and the About box: the embedded display weight of our typeface.
inline juce::Typeface::Ptr makeTitleTypeface()
{
    const auto font = getEmbeddedResource ("Oxanium_Bold.ttf");
    return font.data != nullptr ? juce::Typeface::createSystemTypefaceFor (font.data, font.size) : nullptr;
}

inline juce::Font titleFont (const juce::Typeface::Ptr& typeface, float height)
{
    return (typeface != nullptr ? juce::Font (typeface) : juce::Font()).withHeight (height);
}
} // namespace zu::gui::brand
