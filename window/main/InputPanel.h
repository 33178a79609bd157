#pragma once

#include "window/main/PanelLook.h"
#include "logic/config/EngineSettings.h"
#include "logic/input/TrackerAddresses.h"

#include <functional>

class FieldControls;
struct MainComponentTestAccess;

/**
    The input section: the Serial and OSC switch, the serial port's controls
    (Refresh, Connect, the port list) or, for OSC, where the tracker sends to,
    and the title bar with the input's status. It shows what it is told and
    reports what the user does; the owner decides what that means.

    [message thread] only.
*/
class InputPanel : public juce::Component
{
public:
    /** [message thread] */
    explicit InputPanel (const PanelLook&);

    //==============================================================================
    /** [message thread] Serial or OSC pressed: the source the user asks for. */
    std::function<void (EngineSettings::InputSource)> onSourceChosen;
    /** [message thread] Refresh pressed. */
    std::function<void()> onRefresh;
    /** [message thread] Connect (or, while engaged, Disconnect) pressed. */
    std::function<void()> onConnect;
    /** [message thread] A port chosen in the list; its field in the state holds it already. */
    std::function<void()> onPortChosen;

    /** [message thread] Attaches the port list to its field of the configuration state. */
    void attach (FieldControls&);

    //==============================================================================
    /** [message thread] Shows the input source: the switch, and the serial controls
        or, for OSC, the hints in their place. None shows as serial. */
    void showSource (EngineSettings::InputSource);
    /** [message thread] Connect lit as Disconnect with the port list and Refresh greyed
        out (engaged), or Connect offered again with them enabled. */
    void showSerialEngaged (bool engaged);

    /** [message thread] Lists the ports, each by the label a person reads, with the
        names they are kept by; any selection is dropped (its field follows through
        the box's own, asynchronous, change). A note, when given, ends the list as a
        line that cannot be chosen ("no MIDI devices"). */
    void showPorts (const juce::StringArray& names, const juce::StringArray& labels, const juce::String& note = {});
    /** [message thread] The names of the ports listed, in item order. */
    const juce::StringArray& getPortNames() const noexcept   { return listedPortNames; }
    /** [message thread] Shows a port the list does not hold by label, or else by its
        name (a by-id path by the device's name in it); the box then names it, nothing
        selected. */
    void showUnlistedPort (const juce::String& name, const juce::String& label = {});
    /** [message thread] The name of the listed port the box shows, or empty. */
    juce::String getListedPortShown() const;
    /** [message thread] The name of the port the box shows, listed or not, or empty. */
    juce::String getPortShown() const;

    /** [message thread] Shows the input's status in the title bar; only a change of
        words repaints it. */
    void showStatus (const StatusText::Short&);
    /** [message thread] */
    const StatusText::Short& getShownStatus() const   { return shownStatus; }

    /** [message thread] The port the OSC hints name; only a change repaints them. */
    void showOscPort (int port);

    //==============================================================================
    /** [message thread] */
    void paint (juce::Graphics&) override;
    /** [message thread] */
    void resized() override;

    /** [message thread] Where the title bar is, in this panel. */
    const juce::Rectangle<int> titleBar = PanelLook::titleBar();

private:
    friend struct MainComponentTestAccess;

    const PanelLook& look;
    juce::TextButton serialButton, oscButton, refreshButton, connectButton;
    juce::ComboBox portList;

    juce::Image serialImage;
    StatusText::Short shownStatus;
    int shownOscPort = TrackerAddresses::port;
    EngineSettings::InputSource shownSource = EngineSettings::InputSource::none;

    // The box shows labels; these are the names the ports are kept by: the listed
    // ports' in item order, and the one shown that the list does not hold.
    juce::StringArray listedPortNames;
    juce::String unlistedPortName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputPanel)
};
