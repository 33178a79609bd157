#include "window/main/InputPanel.h"
#include "window/look/WholeText.h"

#include <EmbeddedResources.h>

namespace
{
const juce::String title ("Input Configuration");
}

InputPanel::InputPanel (const PanelLook& lookToUse, juce::Button::Listener& listener)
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

    for (auto* button : { &serialButton, &oscButton, &refreshButton, &connectButton })
    {
        button->addListener (&listener);
        addAndMakeVisible (button);
    }

    look.setUpBox (portList);
    portList.setTextWhenNothingSelected ("select device");
    addAndMakeVisible (portList);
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

    if (serialButton.getToggleState())
        WholeText::draw (g, "Port List:", { 10, 140, 135, 30 }, juce::Justification::centred);

    // These take the place of the serial controls, which are hidden for OSC.
    if (oscButton.getToggleState())
    {
        WholeText::draw (g, "Receiving port: " + juce::String (shownOscPort), { 10, 100, 280, 30 }, juce::Justification::centred);
        WholeText::draw (g, "OSC address: /bridge/quat", { 10, 130, 280, 30 }, juce::Justification::centred);
    }
}

void InputPanel::showOscPort (int port)
{
    if (port == shownOscPort)
        return;

    shownOscPort = port;
    repaint();
}

void InputPanel::showSerialControls (bool shown)
{
    refreshButton.setVisible (shown);
    connectButton.setVisible (shown);
    portList.setVisible (shown);
}

void InputPanel::showSerialEngaged (bool engaged)
{
    connectButton.setToggleState (engaged, juce::dontSendNotification);
    connectButton.setButtonText (engaged ? "Disconnect" : "Connect");
    // Re-enumerating would forget the open port.
    refreshButton.setEnabled (! engaged);
    portList.setEnabled (! engaged);
}

void InputPanel::showStatus (const StatusText::Short& status)
{
    if (status == shownStatus)
        return;

    shownStatus = status;
    repaint (titleBar);
}
