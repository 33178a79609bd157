#include "ui/MainComponent.h"

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (darkColour);

    g.setColour (accentColour);
    g.setFont (brandFont.withPointHeight (25.0f));
    g.drawText ("velmora", 10, 0, 90, 38, juce::Justification::bottomLeft, true);

    g.setColour (lightColour);
    g.setFont (textFont.withPointHeight (17.0f));
    g.drawText ("Vantorel", 100, 0, 190, 33, juce::Justification::bottomRight, true);

    for (auto barY : { 40, 220, 350 })
        g.fillRoundedRectangle (10.0f, (float) barY, 280.0f, 50.0f, 3.0f);

    g.setColour (darkColour);
    g.setFont (textFont.withPointHeight (15.0f));
    g.drawText ("Input Configuration", 20, 40, 270, 50, juce::Justification::left, true);
    g.drawText ("IMU Orientation", 20, 220, 270, 50, juce::Justification::left, true);
    g.drawText ("Output Configuration", 20, 350, 270, 50, juce::Justification::left, true);

    if (serialImage.isValid())
        g.drawImageAt (serialImage, 210, 52);

    g.setColour (lightColour);
    g.setFont (textFont.withPointHeight (14.0f));

    if (serialButton.getToggleState())
        g.drawText ("Port List:", 10, 180, 135, 30, juce::Justification::centred, true);

    // These take the place of the serial controls, which are hidden for OSC.
    if (oscButton.getToggleState())
    {
        g.drawText ("Receiving port: 8888", 10, 140, 280, 30, juce::Justification::centred, true);
        g.drawText ("OSC address: /bridge/quat", 10, 170, 280, 30, juce::Justification::centred, true);
    }

    g.setFont (textFont.withPointHeight (13.0f));
    g.drawText ("Roll (Y):", 20, 280, 125, 20, juce::Justification::centredLeft, true);
    g.drawText ("Pitch (X):", 20, 300, 125, 20, juce::Justification::centredLeft, true);
    g.drawText ("Yaw (Z):", 20, 320, 125, 20, juce::Justification::centredLeft, true);

    g.setColour (accentColour);
    g.setFont (textFont.withPointHeight (12.0f));
    const auto footerY = getHeight() - 30;
    g.drawText (juce::String ("version ") + JUCE_APPLICATION_VERSION_STRING, 10, footerY, 280, 20, juce::Justification::bottomLeft, true);
    g.drawText ("free software, built with JUCE", 10, footerY, 280, 20, juce::Justification::bottomRight, true);
}
