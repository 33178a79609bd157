#include "window/main/InputPanel.h"
#include "logic/config/ConfigValues.h"
#include "logic/serial/SerialPortNames.h"
#include "window/controls/FieldControls.h"
#include "window/look/WholeText.h"

#include <EmbeddedResources.h>

namespace
{
const juce::String title ("Input Configuration");
}

InputPanel::InputPanel (const PanelLook& lookToUse)
    : look (lookToUse),
      serialImage (juce::ImageCache::getFromMemory (EmbeddedResources::serial_png, EmbeddedResources::serial_pngSize))
{
    // Clicks between the controls reach the window, which takes the focus for its keys.
    setInterceptsMouseClicks (false, true);

    look.setUpButton (serialButton, "Serial", true);
    serialButton.setToggleState (true, juce::dontSendNotification);
    look.setUpButton (oscButton, "OSC", true);
    look.setUpButton (refreshButton, "Refresh", false);
    look.setUpButton (connectButton, "Connect", true);

    serialButton.onClick = [this] { if (onSourceChosen) onSourceChosen (EngineSettings::InputSource::serial); };
    oscButton.onClick = [this] { if (onSourceChosen) onSourceChosen (EngineSettings::InputSource::osc); };
    refreshButton.onClick = [this] { if (onRefresh) onRefresh(); };
    connectButton.onClick = [this] { if (onConnect) onConnect(); };

    for (auto* button : { &serialButton, &oscButton, &refreshButton, &connectButton })
        addAndMakeVisible (button);

    look.setUpBox (portList);
    portList.setTextWhenNothingSelected ("select device");
    portList.onChange = [this] { if (onPortChosen) onPortChosen(); };
    addAndMakeVisible (portList);
}

void InputPanel::attach (FieldControls& fieldControls)
{
    fieldControls.bind (ConfigFields::portChoice, portList);
}

void InputPanel::resized()
{
    serialButton.setBounds (10, 60, 135, 30);
    oscButton.setBounds (155, 60, 135, 30);
    refreshButton.setBounds (10, 100, 135, 30);
    connectButton.setBounds (155, 100, 135, 30);
    portList.setBounds (155, 140, 135, 30);
}

void InputPanel::paint (juce::Graphics& g)
{
    look.drawTitleBar (g, title);

    if (serialImage.isValid())
        g.drawImageAt (serialImage, 210, 12);

    // After the image, which is drawn in the bar's own colour over the bar's right end.
    look.drawStatus (g, shownStatus, title);

    g.setColour (Palette::light);
    g.setFont (look.textFont.withPointHeight (14.0f));

    const auto osc = shownSource == EngineSettings::InputSource::osc;

    if (! osc)
        WholeText::draw (g, "Port List:", { 10, 140, 135, 30 }, juce::Justification::centred);

    // These take the place of the serial controls, which are hidden for OSC.
    if (osc)
    {
        WholeText::draw (g, "Receiving port: " + juce::String (shownOscPort), { 10, 100, 280, 30 }, juce::Justification::centred);
        WholeText::draw (g, "OSC address: /bridge/quat", { 10, 130, 280, 30 }, juce::Justification::centred);
    }
}

void InputPanel::showSource (EngineSettings::InputSource source)
{
    const auto osc = source == EngineSettings::InputSource::osc;
    shownSource = source;
    serialButton.setToggleState (! osc, juce::dontSendNotification);
    oscButton.setToggleState (osc, juce::dontSendNotification);
    refreshButton.setVisible (! osc);
    connectButton.setVisible (! osc);
    portList.setVisible (! osc);

    // The painted hints depend on the source.
    repaint();
}

void InputPanel::showOscPort (int port)
{
    if (port == shownOscPort)
        return;

    shownOscPort = port;
    repaint();
}

void InputPanel::showSerialEngaged (bool engaged)
{
    connectButton.setToggleState (engaged, juce::dontSendNotification);
    connectButton.setButtonText (engaged ? "Disconnect" : "Connect");
    // Re-enumerating would forget the open port.
    refreshButton.setEnabled (! engaged);
    portList.setEnabled (! engaged);
}

void InputPanel::showPorts (const juce::StringArray& names, const juce::StringArray& labels, const juce::String& note)
{
    listedPortNames = names;

    // Asynchronous, so a dropped selection reaches the owner and the settings
    // through the box's own onChange.
    portList.clear();
    portList.addItemList (labels, 1);

    // A heading: no item, so nothing can choose it and the items keep their IDs.
    if (note.isNotEmpty())
        portList.addSectionHeading (note);
}

void InputPanel::showUnlistedPort (const juce::String& name, const juce::String& label)
{
    // A by-id path is long; the device's name in it is what a person knows.
    unlistedPortName = name;
    const auto device = label.isNotEmpty() ? label
                      : name.contains ("/serial/by-id/")
                            ? juce::String (byIdDeviceName (name.fromLastOccurrenceOf ("/", false, false).toStdString()))
                            : juce::String();
    portList.setText (device.isNotEmpty() ? device : name, juce::dontSendNotification);
}

juce::String InputPanel::getListedPortShown() const
{
    if (const int id = portList.getSelectedId(); id > 0)
        return listedPortNames[id - 1];

    return {};
}

juce::String InputPanel::getPortShown() const
{
    if (portList.getSelectedId() > 0)
        return getListedPortShown();

    return portList.getText().isNotEmpty() ? unlistedPortName : juce::String();
}

void InputPanel::showStatus (const StatusText::Short& status)
{
    if (status == shownStatus)
        return;

    shownStatus = status;
    repaint (titleBar);
}
