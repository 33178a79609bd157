#pragma once

#include "window/main/PanelLook.h"
#include "logic/config/ConfigValues.h"

#include <functional>
#include <optional>
#include <vector>

class FieldControls;
struct MainComponentTestAccess;

/**
    One output message's row: its switch, its address, and what the message
    adds: the key for the quaternion, a range and the value sent for an angle,
    the order for the combined message. Only the extras of its kind are shown.
    Its controls attach to their fields of the configuration state; it reports
    the user's edits and shows the value sent.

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

    /** [message thread] The switch, the address or an extra edited (not a range
        bound); the state holds the edit already. */
    std::function<void()> onChange;
    /** [message thread] A range bound edited, with the text typed: the owner checks it
        before anything is applied. */
    std::function<void (const FieldSpec&, const juce::String& typed)> onRangeEdited;

    /** [message thread] Attaches the switch and the address to their fields, and the
        extras, in the order they are shown (the key; minimum and maximum; the order). */
    void attach (FieldControls&, const FieldSpec& active, const FieldSpec& address,
                 const std::vector<const FieldSpec*>& extraFields);

    /** [message thread] The value last sent, for a row with a range; only a change is
        written. */
    void showValue (float value);

    /** [message thread] */
    void resized() override;

    const Extras extras;

private:
    friend struct MainComponentTestAccess;

    /** The row's editable fields, the address first. */
    std::vector<juce::Label*> fields();

    juce::TextButton switchButton;
    juce::Label address;
    juce::Label key;
    juce::Label minimum, maximum, value;
    juce::ComboBox order;

    std::optional<float> shownValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageRow)
};
