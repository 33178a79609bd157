#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "config/ConfigValues.h"
#include "ui/FieldControls.h"
#include "ui/ReceiverRows.h"
#include "ui/SMLookAndFeel.h"

#include <functional>
#include <vector>

struct OptionsComponentTestAccess;

/**
    The Options window's content: the settings the fixed main window has no room
    for, as a vertical list of sections and labelled rows in the main window's look.
    A new setting is a control bound to its field and one addRow call.

    The component owns no configuration: the main component reads its controls with
    read, shows values with write, and applies the whole configuration on onChange,
    so every setting takes the same one path to the engine and the settings file.

    [message thread] only.
*/
class OptionsComponent : public juce::Component
{
public:
    /** Uses the main window's look and feel and fonts, which must outlive it. */
    OptionsComponent (SMLookAndFeel& lookAndFeel, const juce::Font& textFont, const juce::Font& labelFont);

    /** Called after each edit the user makes here. */
    std::function<void()> onChange;

    /** Copies each control's value into its field; other fields keep their values. */
    void read (ConfigValues& values) const;

    /** Shows the values of this window's fields, without notifications. */
    void write (const ConfigValues& values);

    /** The control bound to a field, nullptr when this window has none. */
    juce::Component* find (const FieldSpec& field) const   { return fieldControls.find (field); }

    /** The presets each extra receiver may send, by ID. */
    void setPresets (const std::vector<PresetsFile::Entry>& presets);

    /** Each extra receiver's state in words, in row order. */
    void showReceiverStates (const std::vector<StatusText::Short>& states);

    /** The height all rows take. */
    int getContentHeight() const;

    /** Gives the keyboard focus to the first control. */
    void focusFirstControl();

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int width = 300;

private:
    friend struct OptionsComponentTestAccess;

    struct Row
    {
        juce::String caption;       // a section's title when control is nullptr
        juce::Component* control;
        int controlHeight;
    };

    void addSection (const juce::String& title);
    void addRow (const juce::String& caption, juce::Component& control, int controlHeight);

    /** Where each row's caption and control go, top to bottom. */
    template <typename Fn>
    void forEachRowPlace (Fn&& fn) const;

    void userChanged();
    void choiceChanged();
    void showInputKeyState();

    SMLookAndFeel& smLookAndFeel;
    const juce::Font textFont, labelFont;

    juce::ComboBox inputKeyChoice;
    juce::Label inputKey;
    juce::Label inputKeyStatus;
    juce::TextButton resetYawOnly;
    ReceiverRows receivers;

    std::vector<Row> rows;
    FieldControls fieldControls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsComponent)
};
