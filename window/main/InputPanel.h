#pragma once

#include "window/main/PanelLook.h"
#include "logic/input/TrackerAddresses.h"

/**
    The input section: the Serial and OSC switch, the serial port's controls
    (Refresh, Connect, the port list) or, for OSC, where the tracker sends to,
    and the title bar with the input's status. Its buttons report to the
    listener given; the owner decides what they do.

    [message thread] only.
*/
class InputPanel : public juce::Component
{
public:
    /** [message thread] */
    InputPanel (const PanelLook&, juce::Button::Listener&);

    /** [message thread] */
    void paint (juce::Graphics&) override;
    /** [message thread] */
    void resized() override;

    /** [message thread] Shows the serial controls, or the OSC hints in their place. */
    void showSerialControls (bool shown);
    /** [message thread] Connect lit as Disconnect with the port list and Refresh greyed
        out (engaged), or Connect offered again with them enabled. */
    void showSerialEngaged (bool engaged);

    /** [message thread] Shows the input's status in the title bar; only a change of
        words repaints it. */
    void showStatus (const StatusText::Short&);
    /** [message thread] */
    const StatusText::Short& getShownStatus() const   { return shownStatus; }

    /** [message thread] The port the OSC hints name; only a change repaints them. */
    void showOscPort (int port);

    /** [message thread] Where the title bar is, in this panel. */
    const juce::Rectangle<int> titleBar = PanelLook::titleBar();

    // [message thread] The owner wires and reads these.
    juce::TextButton serialButton, oscButton, refreshButton, connectButton;
    juce::ComboBox portList;

private:
    const PanelLook& look;
    juce::Image serialImage;
    StatusText::Short shownStatus;
    int shownOscPort = TrackerAddresses::port;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputPanel)
};
