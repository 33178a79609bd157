#include "window/main/MainComponent.h"
#include "logic/config/DisplayText.h"
#include "logic/config/EngineSettings.h"
#include "logic/serial/SerialPortNames.h"

#include <cstring>

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == &serialButton)
    {
        serialButton.setToggleState (true, juce::dontSendNotification);
        oscButton.setToggleState (false, juce::dontSendNotification);
        updateInputSource();
        rememberInput();
    }
    else if (button == &oscButton)
    {
        serialButton.setToggleState (false, juce::dontSendNotification);
        oscButton.setToggleState (true, juce::dontSendNotification);
        updateInputSource();
        rememberInput();
    }
    else if (button == &refreshButton)
    {
        refreshPortList();
    }
    else if (button == &connectButton)
    {
        if (connectButton.getToggleState())
            closeSerialInput();
        else if (connectSerialPort())
            showSerialEngaged();

        rememberInput();
    }
    else if (button == &resetButton)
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
    if (resetButton.isEnabled())
        bridge.resetOrientation();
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
        optionsWindow = std::make_unique<OptionsWindow> (vantorelLookAndFeel, textFont, labelFont);
        auto& options = optionsWindow->getOptions();
        options.setPresets (presetsXml.getEntries());
        options.write (config);
        options.showCalibration (bridge.getCalibration());
        options.onChange = [this] { applyConfiguration(); };
        options.onStartCalibration = [this] { bridge.startCalibration(); };
        options.onCancelCalibration = [this] { bridge.cancelCalibration(); };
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
    connectButton.setToggleState (true, juce::dontSendNotification);
    connectButton.setButtonText ("Disconnect");
    // Re-enumerating would forget the open port.
    refreshButton.setEnabled (false);
    portListCB.setEnabled (false);
    resetButton.setEnabled (true);
}

void MainComponent::resumeInput()
{
    const auto resumed = runner.resumeInput (config);

    if (resumed.source == EngineSettings::InputSource::osc)
    {
        serialButton.setToggleState (false, juce::dontSendNotification);
        oscButton.setToggleState (true, juce::dontSendNotification);
        showSerialClosed();
        showInputSource();
    }
    else if (resumed.source == EngineSettings::InputSource::serial && config.serialPortName.isNotEmpty())
    {
        if (resumed.serialEngaged)
            showSerialEngaged();

        // A port not plugged in yet is not in the list: the box still names it.
        if (portListCB.getSelectedId() == 0)
            showPortInBox (config.serialPortName);
    }

    rememberInput();
}

void MainComponent::rememberInput()
{
    auto source = EngineSettings::InputSource::none;

    if (oscButton.getToggleState())
        source = EngineSettings::InputSource::osc;
    else if (connectButton.getToggleState())
        source = EngineSettings::InputSource::serial;

    auto portName = config.serialPortName;

    if (source == EngineSettings::InputSource::serial && bridge.isSerialEngaged())
        portName = bridge.getStatus().serialPort;

    const auto text = EngineSettings::inputSourceText (source);

    if (text != config.inputSource || portName != config.serialPortName)
    {
        config.inputSource = text;
        config.serialPortName = portName;
        saveSettings();
    }
}

void MainComponent::closeSerialInput()
{
    bridge.disconnectSerial();
    showSerialClosed();
}

void MainComponent::showSerialClosed()
{
    connectButton.setToggleState (false, juce::dontSendNotification);
    connectButton.setButtonText ("Connect");
    refreshButton.setEnabled (true);
    portListCB.setEnabled (true);
    // Without a port there is no pose to reset to (OSC input enables it again).
    resetButton.setEnabled (false);
}

bool MainComponent::connectSerialPort()
{
    // By name: the list may be older than the system's table.
    return bridge.connectSerial (boxPortName(), false);
}

juce::String MainComponent::boxPortName() const
{
    if (const int id = portListCB.getSelectedId(); id > 0)
        return listedPortNames[id - 1];

    return portListCB.getText().isNotEmpty() ? unlistedPortName : juce::String();
}

void MainComponent::showPortInBox (const juce::String& name)
{
    auto listed = listedPortNames.indexOf (name);

    if (listed < 0)
        listed = bridge.findListedPort (name);

    if (juce::isPositiveAndBelow (listed, portListCB.getNumItems()))
    {
        portListCB.setSelectedItemIndex (listed, juce::dontSendNotification);
        return;
    }

    // A by-id path is long; the device's name in it is what a person knows.
    unlistedPortName = name;
    const auto device = name.contains ("/serial/by-id/")
                            ? juce::String (byIdDeviceName (name.fromLastOccurrenceOf ("/", false, false).toStdString()))
                            : juce::String();
    portListCB.setText (device.isNotEmpty() ? device : name, juce::dontSendNotification);
}

void MainComponent::updateInputSource()
{
    // The two inputs never run together.
    if (! serialButton.getToggleState())
        closeSerialInput();

    showInputSource();

    if (oscButton.getToggleState())
        bridge.startOscInput();
    else
        bridge.stopOscInput();
}

void MainComponent::showInputSource()
{
    const auto serial = serialButton.getToggleState();
    refreshButton.setVisible (serial);
    connectButton.setVisible (serial);
    portListCB.setVisible (serial);

    if (oscButton.getToggleState())
        resetButton.setEnabled (true);

    // The input section's painted hints depend on the source.
    repaint();
}

void MainComponent::refreshPortList()
{
    listedPortNames = bridge.getPortNames();

    // Asynchronous, so a dropped selection reaches the engine and the settings
    // through the box's own onChange.
    portListCB.clear();
    portListCB.addItemList (bridge.getPortLabels(), 1);
}

void MainComponent::timerCallback()
{
    const auto roll = bridge.getRoll();
    const auto pitch = bridge.getPitch();
    const auto yaw = bridge.getYaw();

    showIfChanged (rollLabel, shownValues[0], roll, DisplayText::angle);
    showIfChanged (pitchLabel, shownValues[1], pitch, DisplayText::angle);
    showIfChanged (yawLabel, shownValues[2], yaw, DisplayText::angle);

    showIfChanged (rollValueLabel, shownValues[3], bridge.getScaledRoll(), DisplayText::value);
    showIfChanged (pitchValueLabel, shownValues[4], bridge.getScaledPitch(), DisplayText::value);
    showIfChanged (yawValueLabel, shownValues[5], bridge.getScaledYaw(), DisplayText::value);

    headView.setOrientation (roll, pitch, yaw);

    updateStatus();
    updateCalibration();

    // Once a second: a few file lookups.
    if (++ticksSincePresetsCheck >= 20)
    {
        ticksSincePresetsCheck = 0;
        reloadPresetsIfChanged();
    }
}

void MainComponent::updateStatus()
{
    // Pulled on the display timer; only a bar whose words changed is painted again.
    const auto status = bridge.getStatus();

    // A Connect is answered on the engine's reader: when the port then refuses, the
    // controls offer Connect again (the bar says why) and the input is none.
    if (connectButton.getToggleState() && status.serial == SerialReconnect::State::refused)
    {
        showSerialClosed();
        rememberInput();
    }

    const auto input = StatusText::input (status);
    const auto receivers = runner.receiverStates (status);
    auto output = Receivers::overall (StatusText::output (status), receivers);

    // A refused edit is said for a while; a bad output key for as long as it stays,
    // where the quaternion message is on (only it uses the key).
    if (outputNote.text.isNotEmpty() && juce::Time::getMillisecondCounter() >= outputNoteUntil)
        outputNote = {};

    if (outputNote.text.isNotEmpty())
        output = outputNote;
    else if (quatsKeyBad && quatsOscActive.getToggleState())
        output = { "quaternion key not applied", StatusText::Tone::attention };

    if (optionsWindow != nullptr)
        optionsWindow->getOptions().showReceiverStates (receivers);

    if (input != shownInputStatus)
    {
        shownInputStatus = input;
        repaint (inputTitleBar);
    }

    if (output != shownOutputStatus)
    {
        shownOutputStatus = output;
        repaint (outputTitleBar);
    }
}

void MainComponent::updateCalibration()
{
    auto calibration = bridge.getCalibration();

    if (calibration.startCount != seenCalibrationStarts)
    {
        // Started here, or by "/bridge/calibrate" from the tracker: either way the
        // steps are shown where the user can follow them.
        seenCalibrationStarts = calibration.startCount;

        if (calibration.active)
            showCalibration();
    }
    else if (calibration.active && (optionsWindow == nullptr || ! optionsWindow->isVisible()))
    {
        // The window was closed part way: nothing runs on where no one sees it.
        bridge.cancelCalibration();
        calibration = bridge.getCalibration();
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
