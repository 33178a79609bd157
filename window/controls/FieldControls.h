#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "logic/config/ConfigState.h"
#include "window/controls/ReceiverRows.h"

#include <variant>
#include <vector>

/**
    The attachments of a window's controls to the fields of a ConfigState, each by
    its row of the configuration table: a switch to a flag, a combo box to an item
    ID (a choice's enum), a label to a text, the receivers' rows to their list.

    The state holds the values; a control only shows one. A user's edit of a control
    sets its field in the state (its listeners are told before the control's own
    callbacks run, so those see the new value there), and a change of a field in the
    state, from anywhere, is shown in the control without notifications: the
    program's own changes never look like user edits. A new setting needs no code here.

    [message thread] only, like the controls and the state. The state and the
    controls must outlive this.
*/
class FieldControls  : private ConfigState::Listener,
                       private juce::Button::Listener,
                       private juce::ComboBox::Listener,
                       private juce::Label::Listener,
                       private ReceiverRows::Listener
{
public:
    explicit FieldControls (ConfigState& state);
    ~FieldControls() override;

    /** Attaches a control to a field, names the control after the field's key and
        shows the field's value in it. A combo box is bound once it has its items: one
        that does not have a field's item ID selects nothing, and the field then holds
        0, as the box shows it.
    */
    void bind (const FieldSpec& field, juce::Button& control);
    void bind (const FieldSpec& field, juce::ComboBox& control);
    void bind (const FieldSpec& field, juce::Label& control);
    void bind (const FieldSpec& field, ReceiverRows& control);

    /** Copies the state's value of each field bound here into values; other fields
        keep theirs.
    */
    void copyBoundFields (ConfigValues& values) const;

    /** Sets each field bound here to its value in values; the others keep theirs. */
    void setBoundFields (const ConfigValues& values);

    /** The control bound to a field, nullptr when this window has none. */
    juce::Component* find (const FieldSpec& field) const;

    ConfigState& getState() noexcept   { return state; }

private:
    using Control = std::variant<juce::Button*, juce::ComboBox*, juce::Label*, ReceiverRows*>;

    struct Binding
    {
        const FieldSpec* field;
        Control control;
    };

    void add (const FieldSpec& field, Control control, juce::Component& component);
    const Binding* findBinding (const FieldSpec& field) const;
    const Binding* findBinding (const juce::Component* component) const;

    /** The control's value becomes its field's: a user's edit. */
    void edited (const juce::Component* component);
    /** The field's value is shown in its control. */
    void show (const Binding& binding);

    void fieldChanged (const FieldSpec& field) override;
    void buttonClicked (juce::Button* button) override                { edited (button); }
    void comboBoxChanged (juce::ComboBox* box) override               { edited (box); }
    void labelTextChanged (juce::Label* label) override               { edited (label); }
    void receiverRowsEdited (ReceiverRows& rows) override             { edited (&rows); }

    ConfigState& state;
    std::vector<Binding> bindings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldControls)
};
