#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/session/Session.h"
#include "logic/config/ConfigValues.h"
#include "logic/config/EngineSettings.h"
#include "logic/config/PresetsFile.h"
#include "logic/config/Receivers.h"
#include "engine/settings/SettingsFile.h"
#include "logic/config/SettingsStore.h"
#include "window/controls/FieldControls.h"
#include "window/options/OptionsWindow.h"
#include "window/look/VantorelLookAndFeel.h"
#include "window/main/Footer.h"
#include "window/main/InputPanel.h"
#include "window/main/OrientationPanel.h"
#include "window/main/OutputPanel.h"
#include "window/main/PanelLook.h"

struct MainComponentTestAccess;

/** The window's content: the header, the input, orientation and output panels
    and the footer, and what ties them to the Session (the engine, the settings
    file and the presets, as the headless bridge has them) and to the
    configuration's state. It holds no control of a panel: it tells each panel
    what to show and answers what the panel reports the user did. All of it
    lives on the message thread.
*/
class MainComponent : public juce::Component,
                      public juce::Timer
{
public:
    /** [message thread] Builds the controls, reads the presets found from
        presetsSearchStart upwards or else where the program in programFolder keeps
        them, and restores the settings kept in settingsFolder (or applies the first
        preset on a first start). The MIDI tracker input lists and opens its devices
        through midiDevices (the program's JuceMidiDevices); none: no MIDI device.
    */
    explicit MainComponent (const juce::File& settingsFolder = defaultSettingsFolder(),
                            const juce::File& presetsSearchStart = juce::File::getCurrentWorkingDirectory(),
                            const juce::File& programFolder = SettingsStore::executableFolder(),
                            std::shared_ptr<MidiDevices> midiDevices = {});

    /** [message thread] Stops the display timer first; pending settings are
        written one last time.
    */
    ~MainComponent() override;

    /** [message thread] The background and the header's words. */
    void paint (juce::Graphics&) override;
    /** [message thread] Places the panels at their fixed places, the footer at the bottom. */
    void resized() override;

    /** [message thread] R recentres as Reset does; Ctrl+comma opens the Options window.
        The main window hands on the keys nothing in it used, so these work wherever
        the focus is, except while a field is being edited.
    */
    bool keyPressed (const juce::KeyPress&) override;
    /** [message thread] Opens the Options window, or brings it to the front. */
    void showOptions();
    /** [message thread] Shows the mounting calibration's steps: opens the Options window
        at its panel when it is not shown, turns to the panel when it is. */
    void showCalibration();
    /** [message thread] Shows the engine's current angles and values in the panels, and its status. */
    void timerCallback() override;

    /** [message thread] The Serial or OSC button: OSC closes the serial port and
        listens for OSC; Serial stops listening (the port is then chosen and
        connected). The switch and the controls then show the session's input.
    */
    void chooseInput (bool osc);
    /** [message thread] Refills the port list, each port by the name a person reads;
        any selection is dropped. */
    void refreshPortList();

    /** [message thread] Repairs the fields, hands the whole output configuration to the
        engine and saves the settings.
    */
    void applyConfiguration();

    /** [message thread] Restores the controls from the settings file, or sets up a first start. */
    void loadSettings();
    /** [message thread] Copies every configuration control into the settings file. */
    void saveSettings();

    /** [message thread] Finds and parses presets.xml; true when a file was found. */
    bool loadPresetsFile();
    /** [message thread] Reads presets.xml again when it changed on disk (or appeared,
        or went): the presets box and the extra receivers' rows follow. Called at
        every tick of the display timer; looks once a second (PresetsFile::reloadWhenDue). */
    void reloadPresetsIfChanged();
    /** [message thread] Copies a preset's values into the controls, then applies the configuration. */
    void applyPreset (int presetId);

    /** [message thread] The folder the settings file lives in when none is given: beside the
        executable when that folder is writable, else the user's own.
    */
    static juce::File defaultSettingsFolder();

protected:
    /** [message thread] Asks the engine for the serial port chosen; true when it took
        the request (the open itself follows on the engine's reader). Tests replace it
        with a port that opens or refuses on demand.
    */
    virtual bool connectSerialPort();

private:
    friend struct MainComponentTestAccess;

    /** Serial or OSC pressed: the source chosen runs, and is kept. */
    void sourceChosen (EngineSettings::InputSource);
    /** Connect or Disconnect pressed. */
    void connectPressed();
    /** Closes the port and shows the serial controls as closed. */
    void closeSerialInput();
    /** Shows the serial controls as closed: Connect, the port list and Refresh enabled. */
    void showSerialClosed();
    /** Shows the port of this name in the box: its item when it is listed (by that
        name or, for older files, by its kernel device's), else its name as text. */
    void showPortInBox (const juce::String& name);
    /** What Reset does, from the button or the R key: only while Reset is offered. */
    void resetOrientation();
    /** Shows the Serial and OSC switch and the input controls of the session's input. */
    void showInputSource();
    /** Shows the serial controls as connected (or waiting for the port): Disconnect lit,
        the port list and Refresh greyed out.
    */
    void showSerialEngaged();
    /** At start: runs the input the settings file names (OSC, or the serial port by
        its name, waited for when absent), as the user left it.
    */
    void resumeInput();
    /** Keeps the running input in the configuration and the settings file. */
    void rememberInput();
    /** A range field's committed edit: applied when it reads as a finite float,
        otherwise refused (the field keeps its last value, the output bar says why). */
    void rangeFieldEdited (const FieldSpec& row, const juce::String& typed);
    /** Reads the engine's status; repaints a title bar whose text changed. */
    void updateStatus();
    /** Follows the mounting calibration: a new start shows its steps (one from the
        tracker port too), the Options window shows the step, and a calibration whose
        window was closed is cancelled. */
    void updateCalibration();
    /** Makes the Options window, hidden, if it does not exist yet. */
    OptionsWindow& makeOptionsWindow();
    /** What the footer says about the settings file instead of its usual texts;
        none while all is well.
    */
    juce::StringArray settingsFooterLines() const;

    /** Shows the presets as last read in the presets box. */
    void showPresets();

    VantorelLookAndFeel vantorelLookAndFeel;
    const juce::Font brandFont, textFont, labelFont;
    // What the panels share; it refers to the look and feel and the fonts above.
    const PanelLook panelLook { vantorelLookAndFeel, textFont, labelFont };

    // In the header's free space between the brand word and the title.
    juce::TextButton optionsButton;
    InputPanel inputPanel;
    OrientationPanel orientationPanel;
    OutputPanel outputPanel;
    Footer footer;

    // Why the last edit of a range field was refused; shown in the output bar instead
    // of its status until the next change of the configuration or outputNoteUntil.
    StatusText::Short outputNote;
    juce::uint32 outputNoteUntil = 0;
    // Likewise for the input bar: an Options field that was refused (the tracker's port).
    StatusText::Short inputNote;
    juce::uint32 inputNoteUntil = 0;
    static constexpr juce::uint32 outputNoteMs = 10000;
    // How often the configuration was applied: each user edit applies it once.
    int configurationRuns = 0;

    // The configuration: the truth every control of this window and the Options
    // window attaches to and shows.
    ConfigState state;
    // This window's configuration controls, attached to their rows of the state.
    FieldControls fieldControls { state };
    // The configuration as last applied: what a refused edit returns to.
    ConfigValues applied;
    // The presets, the settings file, the configuration run, the engine (which the
    // controls reach through engine) and the calibration followed: what the headless
    // bridge does too.
    Session session;
    TrackingEngine& engine { session.getEngine() };

    const juce::File settingsFolder;
    const juce::File presetsSearchStart;
    const juce::File programFolder;

    // Made when first opened; its fields live in the state whether it exists or not.
    std::unique_ptr<OptionsWindow> optionsWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
