#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "logic/config/ConfigValues.h"
#include "window/options/CalibrationPanel.h"
#include "window/options/MotionPlotView.h"
#include "window/controls/FieldControls.h"
#include "window/controls/FieldWithHint.h"
#include "window/controls/ReceiverRows.h"
#include "window/look/VantorelLookAndFeel.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

struct OptionsComponentTestAccess;

/**
    The Options window's content: the settings the fixed main window has no room
    for, on pages chosen by a row of buttons at the top, each page a vertical list
    of sections and labelled rows in the main window's look. A setting edited here
    that is a switch, a choice, a number or a text needs nothing here: its row and
    its control are made from its description (addStandardRows); the others have a
    control of their own, bound to their field, and one addRowFor call.

    The component holds no configuration: its controls attach to the fields of a
    ConfigState, the main window's, which holds the values; the main component
    applies the whole configuration on onChange, so every setting takes the same one
    path to the engine and the settings file.
    Nor does it own the mounting calibration: it asks for a start or an end through
    onStartCalibration and onCancelCalibration and shows the state it is given; Keep
    writes the result into the mounting's field and reports it as a user edit.

    [message thread] only.
*/
class OptionsComponent : public juce::Component,
                         private ConfigState::Listener
{
public:
    /** Attaches its controls to the state (the main window's); uses the main window's
        look and feel and fonts. All must outlive it.
    */
    OptionsComponent (ConfigState& state, VantorelLookAndFeel& lookAndFeel, const juce::Font& textFont,
                      const juce::Font& labelFont);

    /** The same with a state of its own (a component on its own, as tests make it). */
    OptionsComponent (VantorelLookAndFeel& lookAndFeel, const juce::Font& textFont, const juce::Font& labelFont);

    ~OptionsComponent() override;

    /** The pages, in the order of their buttons. */
    using Page = OptionsPage;

    /** Called after each edit the user makes here. */
    std::function<void()> onChange;

    /** Called in place of onChange for a whole number typed outside its range (a
        port), with why: the owner puts the field back and says so. */
    std::function<void (const FieldSpec&, const juce::String& reason)> onRefused;

    /** Called for "Calibrate mounting" and "Try again". */
    std::function<void()> onStartCalibration;

    /** Called for "Cancel", and after "Keep" has reported the mounting. */
    std::function<void()> onCancelCalibration;

    /** Copies the state's values of this window's fields into values; the other
        fields keep theirs. */
    void read (ConfigValues& values) const;

    /** Sets this window's fields of the state to their values in values; the
        controls show them, without notifications. */
    void write (const ConfigValues& values);

    /** The control bound to a field, nullptr when this window has none. */
    juce::Component* find (const FieldSpec& field) const   { return fieldControls.find (field); }

    /** The presets each extra receiver may send, by ID. */
    void setPresets (const std::vector<PresetsFile::Entry>& presets);

    /** Each extra receiver's state in words, in row order. */
    void showReceiverStates (const std::vector<StatusText::Short>& states);

    /** Shows the calibration's step, or its result with Keep and Cancel. Cheap when
        nothing changed: the display timer calls it at every tick. */
    void showCalibration (const TrackingEngine::CalibrationState& state);

    /** Shows a page; the controls of the others are hidden (and so out of the Tab order). */
    void showPage (Page page);
    Page getPage() const noexcept   { return page; }

    /** The Motion page's plot, which the owner connects to the engine. */
    MotionPlotView& getMotionPlot() noexcept   { return motionPlot; }

    /** The height the tallest page takes. */
    int getContentHeight() const;

    /** Gives the keyboard focus to the shown page's first control. */
    void focusFirstControl();

    /** Shows the mounting page with the focus on the calibration's first button. */
    void focusCalibration();

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int width = 300;

private:
    friend struct OptionsComponentTestAccess;

    /** A control's share of its row's width. */
    struct Part
    {
        juce::Component* control;
        int share = 1;
        const char* caption = nullptr;   // its own caption, over it alone; the row's covers the parts before
    };

    struct Row
    {
        Page page;
        juce::String caption;       // a section's title when parts is empty
        std::vector<Part> parts;    // side by side, with a gap between them
        int controlHeight;
    };

    /** The mounting's field: keeps the stored text, shows it in words. */
    struct MountingField  : public juce::Label
    {
        void paint (juce::Graphics&) override;
    };

    void addSection (Page page, const juce::String& title);
    void addRow (Page page, const juce::String& caption, std::initializer_list<Part> parts, int controlHeight);
    void addRowFor (Page page, const FieldSpec& first, std::initializer_list<Part> parts, int controlHeight);
    /** The rows of a page's fields that have no control of their own, each with the
        control its kind takes, made from its description. */
    void addStandardRows (Page page);
    juce::Component& makeStandardControl (const FieldSpec& field);
    FieldWithHint& numberField (const FieldSpec& field) const;

    /** Where each row's caption and controls go on a page, top to bottom. */
    template <typename Fn>
    void forEachRowPlace (Page pageToPlace, Fn&& fn) const;

    OptionsComponent (std::unique_ptr<ConfigState> ownState, ConfigState* sharedState, VantorelLookAndFeel& lookAndFeel,
                      const juce::Font& textFont, const juce::Font& labelFont);

    /** The shown page follows a change of the fields it reads. */
    void fieldChanged (const FieldSpec& field) override;

    void userChanged();
    void choiceChanged();
    void showInputKeyState();
    /** The expert numbers' hints and which fields apply, from the choices shown. */
    void showMotionState();
    /** Stores a mounting the calibration found, as the user's edit, and ends the calibration. */
    void keepMounting (const Quaternion& rotation);
    void setUpField (juce::Label& field);

    VantorelLookAndFeel& vantorelLookAndFeel;
    const juce::Font textFont, labelFont;

    juce::ComboBox inputKeyChoice;
    juce::Label inputKey;
    juce::Label inputKeyStatus;
    ReceiverRows receivers;

    std::array<juce::TextButton, 3> pageButtons;
    Page page = Page::general;

    MountingField mounting;
    juce::TextButton calibrate, clearMounting;
    CalibrationPanel calibrationPanel;
    MotionPlotView motionPlot;

    // The controls addStandardRows made, bound to their fields.
    std::vector<std::unique_ptr<juce::Component>> standardControls;

    std::vector<Row> rows;
    std::unique_ptr<ConfigState> ownState;   // when no state was given
    ConfigState& state;
    FieldControls fieldControls { state };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsComponent)
};
