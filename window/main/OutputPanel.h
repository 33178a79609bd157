#pragma once

#include "logic/output/MessageKinds.h"
#include "window/main/MessageRow.h"
#include "window/main/PanelLook.h"
#include "logic/config/PresetsFile.h"

#include <array>
#include <functional>
#include <vector>

class FieldControls;
struct MainComponentTestAccess;

/**
    The output section: the title bar with the output's status, the five
    message rows, the host and port they go to, and the presets box. Its fields
    attach to the configuration state; it reports the user's edits and the
    preset chosen, and shows the values sent, the presets and the status.

    [message thread] only.
*/
class OutputPanel : public juce::Component
{
public:
    /** [message thread] */
    explicit OutputPanel (const PanelLook&);

    /** [message thread] A switch, an address, the key, the order, the host or the port
        edited; the state holds the edit already. */
    std::function<void()> onChange;
    /** [message thread] A range bound edited, with the text typed: the owner checks it
        before anything is applied. */
    std::function<void (const FieldSpec&, const juce::String& typed)> onRangeEdited;
    /** [message thread] A preset chosen in the box, by its ID. */
    std::function<void (int presetId)> onPresetChosen;

    /** [message thread] Attaches the rows, the host and the port to their fields of the
        configuration state. */
    void attach (FieldControls&);

    /** [message thread] Lists the presets by name, each item's ID its preset's ID
        whatever the order in the file, and the placeholder while none is chosen. The
        preset chosen stays shown while the list still has it. */
    void showPresets (const std::vector<PresetsFile::Entry>& entries, const juce::String& placeholder);

    /** [message thread] The roll, pitch and yaw values last sent, in their rows; only a
        change is written. */
    void showValues (float roll, float pitch, float yaw);

    /** [message thread] Shows the output's status in the title bar; only a change of
        words repaints it. */
    void showStatus (const StatusText::Short&);
    /** [message thread] */
    const StatusText::Short& getShownStatus() const   { return shownStatus; }

    /** [message thread] */
    void paint (juce::Graphics&) override;
    /** [message thread] */
    void resized() override;

    /** [message thread] Where the title bar is, in this panel. */
    const juce::Rectangle<int> titleBar = PanelLook::titleBar();

private:
    friend struct MainComponentTestAccess;

    /** The rows, top to bottom: one for each of MessageKinds::kinds, in its order. */
    std::array<MessageRow*, MessageKinds::count> rows()   { return { &quaternionRow, &rollRow, &pitchRow, &yawRow, &combinedRow }; }

    MessageRow quaternionRow, rollRow, pitchRow, yawRow, combinedRow;
    juce::Label host, port;
    juce::ComboBox presets;

    const PanelLook& look;
    StatusText::Short shownStatus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputPanel)
};
