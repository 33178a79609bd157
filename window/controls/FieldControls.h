#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "logic/config/ConfigValues.h"
#include "window/options/ReceiverRows.h"

#include <variant>
#include <vector>

/**
    The controls that show configuration fields, each bound to its row of the
    configuration table: a switch to a flag, a combo box to an item ID, a label to
    a text, the receivers' rows to their list. A window binds the controls it has; reading and writing then go over
    the table, so a new setting needs no code here.

    [message thread] only, like the controls themselves.
*/
class FieldControls
{
public:
    FieldControls() = default;

    /** Binds a control to a field and names the control after the field's key. */
    void bind (const FieldSpec& field, juce::Button& control);
    void bind (const FieldSpec& field, juce::ComboBox& control);
    void bind (const FieldSpec& field, juce::Label& control);
    void bind (const FieldSpec& field, ReceiverRows& control);

    /** Copies each bound control's state into its field; other fields keep their values. */
    void read (ConfigValues& values) const;

    /** Shows each bound field's value in its control without notifications: the
        program's own writes must not look like user edits.
    */
    void write (const ConfigValues& values) const;

    /** The control bound to a field, nullptr when this window has none. */
    juce::Component* find (const FieldSpec& field) const;

private:
    using Control = std::variant<juce::Button*, juce::ComboBox*, juce::Label*, ReceiverRows*>;

    struct Binding
    {
        const FieldSpec* field;
        Control control;
    };

    void add (const FieldSpec& field, Control control, juce::Component& component);
    const Binding* findBinding (const FieldSpec& field) const;

    std::vector<Binding> bindings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldControls)
};
