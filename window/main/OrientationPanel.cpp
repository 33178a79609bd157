#include "window/main/OrientationPanel.h"
#include "window/look/WholeText.h"

OrientationPanel::OrientationPanel (const PanelLook& lookToUse, juce::Button::Listener& listener)
    : look (lookToUse)
{
    // Clicks between the controls reach the window, which takes the focus for its keys.
    setInterceptsMouseClicks (false, true);

    look.setUpButton (resetButton, "Reset", false);
    resetButton.addListener (&listener);
    addAndMakeVisible (resetButton);

    for (auto* readout : { &rollLabel, &pitchLabel, &yawLabel })
    {
        look.setUpReadout (*readout);
        addAndMakeVisible (readout);
    }

    addAndMakeVisible (headView);
}

void OrientationPanel::resized()
{
    rollLabel.setBounds (70, 60, 65, 20);
    pitchLabel.setBounds (70, 80, 65, 20);
    yawLabel.setBounds (70, 100, 65, 20);
    resetButton.setBounds (155, 60, 135, 60);
    headView.setBounds (220, 0, 50, 50);
}

void OrientationPanel::paint (juce::Graphics& g)
{
    look.drawTitleBar (g, "IMU Orientation");

    g.setColour (Palette::light);
    g.setFont (look.textFont.withPointHeight (13.0f));
    WholeText::draw (g, "Roll (Y):", { 20, 60, 125, 20 }, juce::Justification::centredLeft);
    WholeText::draw (g, "Pitch (X):", { 20, 80, 125, 20 }, juce::Justification::centredLeft);
    WholeText::draw (g, "Yaw (Z):", { 20, 100, 125, 20 }, juce::Justification::centredLeft);
}
