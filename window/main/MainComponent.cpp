#include "window/main/MainComponent.h"
#include "logic/config/DisplayText.h"
#include "logic/config/EngineSettings.h"
#include "logic/serial/SerialPortNames.h"
#include "window/look/WholeText.h"

#include <EmbeddedResources.h>

#include <cstring>
#include <iostream>
#include <vector>

namespace
{
juce::Font fontFromMemory (const char* data, int size)
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data, (size_t) size));
}
} // namespace

MainComponent::MainComponent (const juce::File& settingsFolderToUse, const juce::File& presetsSearchStartToUse,
                              const juce::File& programFolderToUse)
    : brandFont (fontFromMemory (EmbeddedResources::Tbold_ttf, EmbeddedResources::Tbold_ttfSize)),
      textFont (fontFromMemory (EmbeddedResources::segoeui_ttf, EmbeddedResources::segoeui_ttfSize)),
      labelFont (fontFromMemory (EmbeddedResources::segoeui_ttf, EmbeddedResources::segoeui_ttfSize)),
      inputPanel (panelLook, *this),
      orientationPanel (panelLook, *this),
      outputPanel (panelLook),
      footer (panelLook),
      settingsFolder (settingsFolderToUse),
      presetsSearchStart (presetsSearchStartToUse),
      programFolder (programFolderToUse)
{
    panelLook.setUpButton (optionsButton, "Options", false);
    optionsButton.addListener (this);
    addAndMakeVisible (optionsButton);

    for (auto* panel : std::initializer_list<juce::Component*> { &inputPanel, &orientationPanel, &outputPanel, &footer })
        addAndMakeVisible (panel);

    for (size_t k = 0; k < MessageKinds::count; ++k)
    {
        auto* row = outputPanel.rows()[k];
        fieldControls.bind (*EngineSettings::messageFields (k).switchField, row->switchButton);
        row->switchButton.onClick = [this] { applyConfiguration(); };
    }

    inputPanel.portList.onChange = [this] { applyConfiguration(); };
    fieldControls.bind (ConfigFields::portChoice, inputPanel.portList);
    refreshPortList();

    auto& order = outputPanel.combinedRow.order;
    order.addItemList (EngineSettings::orderItemTexts(), 1);
    order.setSelectedId (1, juce::dontSendNotification);
    order.onChange = [this] { applyConfiguration(); };
    fieldControls.bind (ConfigFields::combinedOrder, order);

    outputPanel.presets.onChange = [this] { applyPreset (outputPanel.presets.getSelectedId()); };
    loadPresetsFile();
    fillPresetsBox();

    struct TextField
    {
        juce::Label* label;
        const FieldSpec& field;
    };

    // Each message's row: its address, and an angle's range, from the message table;
    // then what only one row or the panel has.
    std::vector<TextField> textFields;

    for (size_t k = 0; k < MessageKinds::count; ++k)
    {
        auto* row = outputPanel.rows()[k];
        const auto& fields = EngineSettings::messageFields (k);
        textFields.push_back ({ &row->address, *fields.address });

        if (fields.minimum != nullptr)
        {
            textFields.push_back ({ &row->minimum, *fields.minimum });
            textFields.push_back ({ &row->maximum, *fields.maximum });
        }
    }

    textFields.push_back ({ &outputPanel.quaternionRow.key, ConfigFields::quatsKey });
    textFields.push_back ({ &outputPanel.host, ConfigFields::ipAddress });
    textFields.push_back ({ &outputPanel.port, ConfigFields::portNumber });

    for (auto [label, field] : textFields)
    {
        fieldControls.bind (field, *label);
        label->setEditable (false, true, false);

        if (EngineSettings::isRangeField (field))
        {
            // Checked before anything is applied: a non-number never reaches the wire.
            auto* rangeField = label;
            const auto* row = &field;
            label->onTextChange = [this, rangeField, row] { rangeFieldEdited (*rangeField, *row); };
        }
        else
        {
            label->onTextChange = [this] { applyConfiguration(); };
        }
    }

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
    return settingsFile != nullptr ? SettingsMessages::footerLines (*settingsFile) : juce::StringArray();
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == &inputPanel.serialButton || button == &inputPanel.oscButton)
    {
        chooseInput (button == &inputPanel.oscButton);
        rememberInput();
    }
    else if (button == &inputPanel.refreshButton)
    {
        refreshPortList();
    }
    else if (button == &inputPanel.connectButton)
    {
        if (session.getInputSource() == EngineSettings::InputSource::serial)
        {
            closeSerialInput();
        }
        else if (connectSerialPort())
        {
            session.serialInputEngaged();
            showSerialEngaged();
        }

        rememberInput();
    }
    else if (button == &orientationPanel.resetButton)
    {
        resetOrientation();
    }
    else if (button == &optionsButton)
    {
        showOptions();
    }
}

void MainComponent::resetOrientation()
{
    if (orientationPanel.resetButton.isEnabled())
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
    orientationPanel.resetButton.setEnabled (true);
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
    else if (resumed.source == EngineSettings::InputSource::serial && config.serialPortName.isNotEmpty())
    {
        if (resumed.serialEngaged)
            showSerialEngaged();

        // A port not plugged in yet is not in the list: the box still names it.
        if (inputPanel.portList.getSelectedId() == 0)
            showPortInBox (config.serialPortName);
    }

    rememberInput();
}

void MainComponent::rememberInput()
{
    const auto source = session.getInputSource();
    const auto& config = state.get();
    auto portName = config.serialPortName;

    if (source == EngineSettings::InputSource::serial && engine.isSerialEngaged())
        portName = engine.getStatus().serialPort;

    const auto text = EngineSettings::inputSourceText (source);

    if (text != config.inputSource || portName != config.serialPortName)
    {
        state.setField (ConfigFields::inputSource, text);
        state.setField (ConfigFields::serialPortName, portName);
        saveSettings();
    }
}

void MainComponent::closeSerialInput()
{
    session.closeSerialInput();
    showSerialClosed();
}

void MainComponent::showSerialClosed()
{
    inputPanel.showSerialEngaged (false);
    // Without a port there is no pose to reset to (OSC input enables it again).
    orientationPanel.resetButton.setEnabled (false);
}

bool MainComponent::connectSerialPort()
{
    // By name: the list may be older than the system's table.
    return engine.connectSerial (boxPortName(), false);
}

juce::String MainComponent::boxPortName() const
{
    if (const int id = inputPanel.portList.getSelectedId(); id > 0)
        return listedPortNames[id - 1];

    return inputPanel.portList.getText().isNotEmpty() ? unlistedPortName : juce::String();
}

void MainComponent::showPortInBox (const juce::String& name)
{
    auto listed = listedPortNames.indexOf (name);

    if (listed < 0)
        listed = engine.findListedPort (name);

    if (juce::isPositiveAndBelow (listed, inputPanel.portList.getNumItems()))
    {
        // Item IDs are 1, 2, 3 ... in list order.
        state.setField (ConfigFields::portChoice, listed + 1);
        return;
    }

    // A by-id path is long; the device's name in it is what a person knows.
    unlistedPortName = name;
    const auto device = name.contains ("/serial/by-id/")
                            ? juce::String (byIdDeviceName (name.fromLastOccurrenceOf ("/", false, false).toStdString()))
                            : juce::String();
    inputPanel.portList.setText (device.isNotEmpty() ? device : name, juce::dontSendNotification);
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
    const auto osc = session.getInputSource() == EngineSettings::InputSource::osc;
    inputPanel.serialButton.setToggleState (! osc, juce::dontSendNotification);
    inputPanel.oscButton.setToggleState (osc, juce::dontSendNotification);
    inputPanel.showSerialControls (! osc);

    if (osc)
        orientationPanel.resetButton.setEnabled (true);

    // The input section's painted hints depend on the source.
    repaint();
}

void MainComponent::refreshPortList()
{
    listedPortNames = engine.getPortNames();

    // Asynchronous, so a dropped selection reaches the engine and the settings
    // through the box's own onChange.
    inputPanel.portList.clear();
    inputPanel.portList.addItemList (engine.getPortLabels(), 1);
}

void MainComponent::timerCallback()
{
    const auto roll = engine.getRoll();
    const auto pitch = engine.getPitch();
    const auto yaw = engine.getYaw();

    showIfChanged (orientationPanel.rollLabel, shownValues[0], roll, DisplayText::angle);
    showIfChanged (orientationPanel.pitchLabel, shownValues[1], pitch, DisplayText::angle);
    showIfChanged (orientationPanel.yawLabel, shownValues[2], yaw, DisplayText::angle);

    showIfChanged (outputPanel.rollRow.value, shownValues[3], engine.getScaledRoll(), DisplayText::value);
    showIfChanged (outputPanel.pitchRow.value, shownValues[4], engine.getScaledPitch(), DisplayText::value);
    showIfChanged (outputPanel.yawRow.value, shownValues[5], engine.getScaledYaw(), DisplayText::value);

    orientationPanel.headView.setOrientation (roll, pitch, yaw);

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
    auto output = Receivers::overall (StatusText::output (status), receivers);

    // A refused edit is said for a while; a bad output key for as long as it stays,
    // where the quaternion message is on (only it uses the key).
    if (outputNote.text.isNotEmpty() && juce::Time::getMillisecondCounter() >= outputNoteUntil)
        outputNote = {};

    if (outputNote.text.isNotEmpty())
        output = outputNote;
    else if (quatsKeyBad && outputPanel.quaternionRow.switchButton.getToggleState())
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

void MainComponent::showIfChanged (juce::Label& label, std::optional<float>& shown, float value,
                                   juce::String (*format) (float))
{
    // The display ticks whether or not the tracker moves: an unchanged value costs
    // no text formatting. Compared bit for bit, so -0 and NaN show as they would.
    if (shown.has_value() && std::memcmp (&*shown, &value, sizeof (value)) == 0)
        return;

    shown = value;
    label.setText (format (value), juce::dontSendNotification);
}
