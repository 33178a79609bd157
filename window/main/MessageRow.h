#pragma once

#include "window/main/PanelLook.h"

#include <vector>

/**
    One output message's row: its switch, its address, and what the message
    adds: the key for the quaternion, a range and the value sent for an angle,
    the order for the combined message. Only the extras of its kind are shown.

    [message thread] only.
*/
class MessageRow : public juce::Component
{
public:
    /** What a row shows after its address. */
    enum class Extras
    {
        key,     // the quaternion's output key
        range,   // minimum, maximum and the value last sent
        order    // the order of the combined message's angles
    };

    /** [message thread] switchText is the switch's one letter. */
    MessageRow (const PanelLook&, const juce::String& switchText, Extras);

    /** [message thread] */
    void resized() override;

    // [message thread] The owner wires these and shows values in them.
    juce::TextButton switchButton;
    juce::Label address;
    juce::Label key;
    juce::Label minimum, maximum, value;
    juce::ComboBox order;

    const Extras extras;

private:
    /** The row's editable fields, the address first. */
    std::vector<juce::Label*> fields();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageRow)
};
