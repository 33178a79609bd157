#pragma once

#include "logic/output/MessageKinds.h"
#include "window/main/MessageRow.h"
#include "window/main/PanelLook.h"

#include <array>

/**
    The output section: the title bar with the output's status, the five
    message rows, the host and port they go to, and the presets box.

    [message thread] only.
*/
class OutputPanel : public juce::Component
{
public:
    /** [message thread] */
    explicit OutputPanel (const PanelLook&);

    /** [message thread] */
    void paint (juce::Graphics&) override;
    /** [message thread] */
    void resized() override;

    /** [message thread] Shows the output's status in the title bar; only a change of
        words repaints it. */
    void showStatus (const StatusText::Short&);
    /** [message thread] */
    const StatusText::Short& getShownStatus() const   { return shownStatus; }

    /** [message thread] The rows, top to bottom: one for each of MessageKinds::kinds, in its order. */
    std::array<MessageRow*, MessageKinds::count> rows()   { return { &quaternionRow, &rollRow, &pitchRow, &yawRow, &combinedRow }; }

    /** [message thread] Where the title bar is, in this panel. */
    const juce::Rectangle<int> titleBar = PanelLook::titleBar();

    // [message thread] The owner wires these and shows values in them.
    MessageRow quaternionRow, rollRow, pitchRow, yawRow, combinedRow;
    juce::Label host, port;
    juce::ComboBox presets;

private:
    const PanelLook& look;
    StatusText::Short shownStatus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputPanel)
};
