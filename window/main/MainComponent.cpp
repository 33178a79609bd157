#include "window/main/MainComponent.h"
#include "logic/config/EngineSettings.h"
#include "logic/status/ReceiverStatus.h"
#include "window/look/WholeText.h"

#include <EmbeddedResources.h>

#include <iostream>

namespace
{
juce::Font fontFromMemory (const char* data, int size)
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data, (size_t) size));
}
} // namespace

MainComponent::MainComponent (const juce::File& settingsFolderToUse, const juce::File& presetsSearchStartToUse,
                              const juce::File& programFolderToUse, std::shared_ptr<MidiDevices> midiDevices)
    : brandFont (fontFromMemory (EmbeddedResources::Tbold_ttf, EmbeddedResources::Tbold_ttfSize)),
      textFont (fontFromMemory (EmbeddedResources::segoeui_ttf, EmbeddedResources::segoeui_ttfSize)),
      labelFont (fontFromMemory (EmbeddedResources::segoeui_ttf, EmbeddedResources::segoeui_ttfSize)),
      inputPanel (panelLook),
      orientationPanel (panelLook),
      outputPanel (panelLook),
      footer (panelLook),
      settingsFolder (settingsFolderToUse),
      presetsSearchStart (presetsSearchStartToUse),
      programFolder (programFolderToUse)
{
    // Before the saved input is resumed, which may be a MIDI device.
    if (midiDevices != nullptr)
        engine.setMidiDevices (std::move (midiDevices));

    panelLook.setUpButton (optionsButton, "Options", false);
    optionsButton.onClick = [this] { showOptions(); };
    addAndMakeVisible (optionsButton);

    for (auto* panel : std::initializer_list<juce::Component*> { &inputPanel, &orientationPanel, &outputPanel, &footer })
        addAndMakeVisible (panel);

    // What the user does in the panels; what they show follows from the session and the state.
    inputPanel.onSourceChosen = [this] (EngineSettings::InputSource source) { sourceChosen (source); };
    inputPanel.onRefresh = [this] { refreshPortList(); };
    inputPanel.onConnect = [this] { connectPressed(); };
    inputPanel.onPortChosen = [this] { applyConfiguration(); };
    orientationPanel.onReset = [this] { resetOrientation(); };
    outputPanel.onChange = [this] { applyConfiguration(); };
    outputPanel.onRangeEdited = [this] (const FieldSpec& row, const juce::String& typed) { rangeFieldEdited (row, typed); };
    outputPanel.onPresetChosen = [this] (int presetId) { applyPreset (presetId); };

    inputPanel.attach (fieldControls);
    refreshPortList();
    outputPanel.attach (fieldControls);

    loadPresetsFile();
    showPresets();

    footer.settingsLines = [this] { return settingsFooterLines(); };

    // The shortcuts (keyPressed) need the focus somewhere in this window.
    setWantsKeyboardFocus (true);

    loadSettings();
    resumeInput();
    // The calibration starts made so far are not news.
    session.followCalibration();

    startTimer (50);
    setSize (300, 650);
}

MainComponent::~MainComponent()
{
    // No tick may touch members that are already gone.
    stopTimer();

    // The last try for settings that could not be written; the window is going, so
    // a failure can only be told where the program was started from.
    if (auto* settingsFile = session.getSettingsFile())
    {
        settingsFile->onStateChange = nullptr;

        if (! settingsFile->saveIfNeeded())
            std::cerr << SettingsMessages::notSaved (settingsFile->getWriteProblem()) << std::endl;
    }
}

void MainComponent::resized()
{
    // Fixed places: only the footer follows the window's bottom.
    optionsButton.setBounds (118, 9, 64, 22);
    inputPanel.setBounds (0, 40, 300, 180);
    orientationPanel.setBounds (0, 220, 300, 130);
    outputPanel.setBounds (0, 350, 300, 265);
    footer.setBounds (0, getHeight() - Footer::height, 300, Footer::height);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::dark);

    // Every text is drawn whole: where a platform's font engine measures it wider
    // than its place, it is squeezed a little rather than cut (see WholeText).
    g.setColour (Palette::accent);
    g.setFont (brandFont.withPointHeight (25.0f));
    WholeText::draw (g, "velmora", { 10, 0, 90, 38 }, juce::Justification::bottomLeft);

    g.setColour (Palette::light);
    g.setFont (textFont.withPointHeight (17.0f));
    WholeText::draw (g, "Vantorel", { 100, 0, 190, 33 }, juce::Justification::bottomRight);
}

juce::StringArray MainComponent::settingsFooterLines() const
{
    const auto* settingsFile = session.getSettingsFile();
    auto lines = settingsFile != nullptr ? SettingsMessages::footerLines (*settingsFile) : juce::StringArray();

    // A trackers.xml that cannot be read, or an app's entry skipped, is said here: the
    // app's messages would otherwise count as other programs' with no reason shown. A
    // file that is not there is not news (the built-in forms read as ever).
    if (const auto& trackers = session.getTrackers();
        trackers.getStatus() != TrackersFile::Status::missing && ! trackers.getProblems().isEmpty())
        lines.add (trackers.getProblems()[0]);

    // A form edited by hand into one that does not read: its messages would count as
    // other programs' with no reason shown (the Options window refuses such an edit).
    if (const auto problem = EngineSettings::customTrackerProblem (applied); problem.isNotEmpty())
        lines.add (problem);

    return lines;
}

void MainComponent::sourceChosen (EngineSettings::InputSource source)
{
    chooseInput (source == EngineSettings::InputSource::osc);
    rememberInput();
}

void MainComponent::connectPressed()
{
    const auto midiDevice = Session::midiDeviceOf (inputPanel.getPortShown());

    if (session.getInputSource() == EngineSettings::InputSource::serial
        || session.getInputSource() == EngineSettings::InputSource::midi)
    {
        closeSerialInput();
    }
    else if (midiDevice.isNotEmpty())
    {
        // Opened at once or refused; the bar says which.
        if (session.connectMidiInput (midiDevice))
            showSerialEngaged();
    }
    else if (connectSerialPort())
    {
        session.serialInputEngaged();
        showSerialEngaged();
    }

    rememberInput();
}

void MainComponent::resetOrientation()
{
    if (orientationPanel.isResetOffered())
        engine.resetOrientation();
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress ('r'))
    {
        resetOrientation();
        return true;
    }

    if (key == juce::KeyPress (',', juce::ModifierKeys::commandModifier, 0))
    {
        showOptions();
        return true;
    }

    return false;
}

OptionsWindow& MainComponent::makeOptionsWindow()
{
    if (optionsWindow == nullptr)
    {
        optionsWindow = std::make_unique<OptionsWindow> (state, vantorelLookAndFeel, textFont, labelFont);
        auto& options = optionsWindow->getOptions();
        options.setPresets (session.getPresets().getEntries());
        options.showCalibration (engine.getCalibration());
        options.onChange = [this] { applyConfiguration(); };
        options.onRefused = [this] (const FieldSpec& row, const juce::String& reason)
        {
            // As a refused range field: back to its value as last applied, and why.
            applied.forEachField ([this, &row] (const FieldSpec& f, const auto& value)
            {
                if (&f == &row)
                    state.setField (f, value);
            });

            inputNote = { reason, StatusText::Tone::attention };
            inputNoteUntil = juce::Time::getMillisecondCounter() + outputNoteMs;
            updateStatus();
        };
        options.onStartCalibration = [this] { session.startCalibration(); };
        options.onCancelCalibration = [this] { session.cancelCalibration(); };
        options.getMotionPlot().onWatch = [this] (bool watch) { engine.watchMotion (watch); };
        options.getMotionPlot().readMotion = [this] (MotionHistory& history) { return engine.readMotion (history); };
        optionsWindow->centreAroundComponent (this, optionsWindow->getWidth(), optionsWindow->getHeight());
    }

    return *optionsWindow;
}

void MainComponent::showOptions()
{
    makeOptionsWindow().open();
}

void MainComponent::showCalibration()
{
    auto& window = makeOptionsWindow();

    if (window.isVisible())
        window.getOptions().showPage (OptionsComponent::Page::mounting);
    else
        window.openAtCalibration();
}

void MainComponent::showSerialEngaged()
{
    inputPanel.showSerialEngaged (true);
    orientationPanel.offerReset (true);
}

void MainComponent::resumeInput()
{
    // The configuration applied last is the state's: the input it names.
    const auto& config = state.get();
    const auto resumed = session.resumeInput();

    if (resumed.source == EngineSettings::InputSource::osc)
    {
        showSerialClosed();
        showInputSource();
    }
    else if (resumed.source == EngineSettings::InputSource::midi && config.midiDeviceName.isNotEmpty())
    {
        if (resumed.midiEngaged)
            showSerialEngaged();

        showPortInBox (Session::midiEntry (config.midiDeviceName));
    }
    else if (resumed.source == EngineSettings::InputSource::serial && config.serialPortName.isNotEmpty())
    {
        if (resumed.serialEngaged)
            showSerialEngaged();

        // A port not plugged in yet is not in the list: the box still names it.
        if (inputPanel.getListedPortShown().isEmpty())
            showPortInBox (config.serialPortName);
    }

    rememberInput();
}

void MainComponent::rememberInput()
{
    const auto source = session.getInputSource();
    const auto& config = state.get();
    auto portName = config.serialPortName;

    auto midiDevice = config.midiDeviceName;

    if (source == EngineSettings::InputSource::serial && engine.isSerialEngaged())
        portName = engine.getStatus().serialPort;

    if (source == EngineSettings::InputSource::midi)
        midiDevice = engine.getStatus().midiDevice;

    const auto text = EngineSettings::inputSourceText (source);

    if (text != config.inputSource || portName != config.serialPortName || midiDevice != config.midiDeviceName)
    {
        state.setField (ConfigFields::inputSource, text);
        state.setField (ConfigFields::serialPortName, portName);
        state.setField (ConfigFields::midiDeviceName, midiDevice);
        saveSettings();
    }
}

void MainComponent::closeSerialInput()
{
    // The port box's side: a serial port or a MIDI device.
    session.closeSerialInput();
    session.closeMidiInput();
    showSerialClosed();
}

void MainComponent::showSerialClosed()
{
    inputPanel.showSerialEngaged (false);
    // Without a port there is no pose to reset to (OSC input enables it again).
    orientationPanel.offerReset (false);
}

bool MainComponent::connectSerialPort()
{
    // By name: the list may be older than the system's table.
    return engine.connectSerial (inputPanel.getPortShown(), false);
}

void MainComponent::showPortInBox (const juce::String& name)
{
    if (const auto item = session.portItemFor (name, inputPanel.getPortNames()); item > 0)
        state.setField (ConfigFields::portChoice, item);
    else if (const auto midiDevice = Session::midiDeviceOf (name); midiDevice.isNotEmpty())
        inputPanel.showUnlistedPort (name, Session::midiLabel (midiDevice));
    else
        inputPanel.showUnlistedPort (name);
}

void MainComponent::chooseInput (bool osc)
{
    // The two inputs never run together.
    if (osc)
    {
        closeSerialInput();
        session.startOscInput();
    }
    else
    {
        session.stopOscInput();
    }

    showInputSource();
}

void MainComponent::showInputSource()
{
    // The switch shows the session's input: OSC, or else the serial side.
    const auto source = session.getInputSource();
    inputPanel.showSource (source);

    if (source == EngineSettings::InputSource::osc)
        orientationPanel.offerReset (true);
}

void MainComponent::refreshPortList()
{
    // The names first: listing them is what makes the engine's labels.
    auto names = engine.getPortNames();
    auto labels = engine.getPortLabels();

    // The MIDI devices after the serial ports, marked as MIDI, kept as "midi:NAME".
    const auto midi = engine.getMidiDeviceNames();

    for (const auto& device : midi)
    {
        names.add (Session::midiEntry (device));
        labels.add (Session::midiLabel (device));
    }

    inputPanel.showPorts (names, labels, midi.isEmpty() ? juce::String ("no MIDI devices") : juce::String());
}

void MainComponent::timerCallback()
{
    orientationPanel.showOrientation (engine.getRoll(), engine.getPitch(), engine.getYaw());
    outputPanel.showValues (engine.getScaledRoll(), engine.getScaledPitch(), engine.getScaledYaw());

    // The engine's periodic work, once a tick; the status then only reads.
    engine.poll();
    updateStatus();
    updateCalibration();

    reloadPresetsIfChanged();
}

void MainComponent::updateStatus()
{
    // Pulled on the display timer; only a bar whose words changed is painted again.
    const auto status = engine.getStatus();

    // A Connect is answered on the engine's reader: when the port then refuses, the
    // controls offer Connect again (the bar says why) and the input is none.
    if (session.getInputSource() == EngineSettings::InputSource::serial
        && status.serial == SerialReconnect::State::refused)
    {
        session.serialInputRefused();
        showSerialClosed();
        rememberInput();
    }

    auto input = StatusText::input (status);

    if (inputNote.text.isNotEmpty() && juce::Time::getMillisecondCounter() >= inputNoteUntil)
        inputNote = {};

    if (inputNote.text.isNotEmpty())
        input = inputNote;
    const auto receivers = session.getRunner().receiverStates (status);
    auto output = ReceiverStatus::overall (StatusText::output (status), receivers);

    // A refused edit is said for a while; a bad output key for as long as it stays,
    // where the quaternion message is on (only it uses the key).
    if (outputNote.text.isNotEmpty() && juce::Time::getMillisecondCounter() >= outputNoteUntil)
        outputNote = {};

    if (outputNote.text.isNotEmpty())
        output = outputNote;
    else if (session.isQuatKeyBad() && state.get().quatsOscActive)
        output = { "quaternion key not applied", StatusText::Tone::attention };

    if (optionsWindow != nullptr)
        optionsWindow->getOptions().showReceiverStates (receivers);

    inputPanel.showStatus (input);
    inputPanel.showOscPort (status.oscPort);
    outputPanel.showStatus (output);
}

void MainComponent::updateCalibration()
{
    const auto news = session.followCalibration();
    auto calibration = news.state;

    if (news.started)
    {
        // Started here, or by "/bridge/calibrate" from the tracker: either way the
        // steps are shown where the user can follow them.
        if (calibration.active)
            showCalibration();
    }
    else if (calibration.active && (optionsWindow == nullptr || ! optionsWindow->isVisible()))
    {
        // The window was closed part way: nothing runs on where no one sees it.
        session.cancelCalibration();
        calibration = engine.getCalibration();
    }

    if (optionsWindow != nullptr)
        optionsWindow->getOptions().showCalibration (calibration);
}
