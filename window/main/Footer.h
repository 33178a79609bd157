#pragma once

#include "window/main/PanelLook.h"

#include <functional>

/**
    The window's last lines: the version and the licence's word, or instead
    two lines about the settings file when it needs the user's attention.

    [message thread] only.
*/
class Footer : public juce::Component
{
public:
    /** [message thread] */
    explicit Footer (const PanelLook&);

    /** [message thread] */
    void paint (juce::Graphics&) override;

    /** [message thread] Asked at each paint: the lines about the settings file
        that take the usual texts' place, none while all is well. */
    std::function<juce::StringArray()> settingsLines;

    /** The footer's height; it sits at the window's bottom. */
    static constexpr int height = 35;

    /** [message thread] Where the texts go, in the footer. */
    const juce::Rectangle<int> textArea { 10, 2, 280, 32 };

private:
    const PanelLook& look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Footer)
};
