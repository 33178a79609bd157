#include "window/main/MainComponent.h"
#include "logic/config/EngineSettings.h"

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
                              const juce::File& programFolderToUse)
    : brandFont (fontFromMemory (EmbeddedResources::Tbold_ttf, EmbeddedResources::Tbold_ttfSize)),
      textFont (fontFromMemory (EmbeddedResources::segoeui_ttf, EmbeddedResources::segoeui_ttfSize)),
      labelFont (fontFromMemory (EmbeddedResources::segoeui_ttf, EmbeddedResources::segoeui_ttfSize)),
      serialImage (juce::ImageCache::getFromMemory (EmbeddedResources::serial_png, EmbeddedResources::serial_pngSize)),
      settingsFolder (settingsFolderToUse),
      presetsSearchStart (presetsSearchStartToUse),
      programFolder (programFolderToUse)
{
    auto setUpCommandButton = [this] (juce::TextButton& button, const juce::String& text, bool hasOnColour)
    {
        button.setButtonText (text);
        button.setColour (juce::TextButton::buttonColourId, accentColour);

        if (hasOnColour)
            button.setColour (juce::TextButton::buttonOnColourId, onColour);

        button.setLookAndFeel (&vantorelLookAndFeel);
        button.addListener (this);
        addAndMakeVisible (button);
    };

    setUpCommandButton (serialButton, "Serial", true);
    serialButton.setToggleState (true, juce::dontSendNotification);
    setUpCommandButton (oscButton, "OSC", true);
    setUpCommandButton (refreshButton, "Refresh", false);
    setUpCommandButton (connectButton, "Connect", true);
    setUpCommandButton (resetButton, "Reset", false);
    setUpCommandButton (optionsButton, "Options", false);

    struct Toggle
    {
        juce::TextButton* button;
        const char* text;
        const FieldSpec& field;
    };

    for (auto [toggle, text, field] : { Toggle { &quatsOscActive, "Q", ConfigFields::quatsOscActive },
                                        Toggle { &rollOscActive, "R", ConfigFields::rollOscActive },
                                        Toggle { &pitchOscActive, "P", ConfigFields::pitchOscActive },
                                        Toggle { &yawOscActive, "Y", ConfigFields::yawOscActive },
                                        Toggle { &rpyOscActive, "3", ConfigFields::rpyOscActive } })
    {
        fieldControls.bind (field, *toggle);
        toggle->setButtonText (text);
        toggle->setClickingTogglesState (true);
        toggle->onClick = [this] { applyConfiguration(); };
        toggle->setColour (juce::TextButton::buttonColourId, accentColour);
        toggle->setColour (juce::TextButton::buttonOnColourId, onColour);
        toggle->setLookAndFeel (&vantorelLookAndFeel);
        addAndMakeVisible (toggle);
    }

    portListCB.setEditableText (false);
    portListCB.setJustificationType (juce::Justification::centred);
    portListCB.setTextWhenNothingSelected ("select device");
    portListCB.setLookAndFeel (&vantorelLookAndFeel);
    portListCB.onChange = [this] { applyConfiguration(); };
    fieldControls.bind (ConfigFields::portListCB, portListCB);
    addAndMakeVisible (portListCB);
    refreshPortList();

    yprOrderCB.setEditableText (false);
    yprOrderCB.setJustificationType (juce::Justification::centred);
    yprOrderCB.addItemList (EngineSettings::orderItemTexts(), 1);
    yprOrderCB.setSelectedId (1, juce::dontSendNotification);
    yprOrderCB.setLookAndFeel (&vantorelLookAndFeel);
    yprOrderCB.onChange = [this] { applyConfiguration(); };
    fieldControls.bind (ConfigFields::yprOrderCB, yprOrderCB);
    addAndMakeVisible (yprOrderCB);

    presetsCB.setEditableText (false);
    presetsCB.setJustificationType (juce::Justification::centred);
    presetsCB.setLookAndFeel (&vantorelLookAndFeel);
    presetsCB.onChange = [this] { applyPreset (presetsCB.getSelectedId()); };
    loadPresetsFile();
    fillPresetsBox();
    addAndMakeVisible (presetsCB);

    for (auto* display : { &rollLabel, &pitchLabel, &yawLabel, &rollValueLabel, &pitchValueLabel, &yawValueLabel })
    {
        display->setFont (labelFont.withPointHeight (13.0f));
        display->setJustificationType (juce::Justification::centredRight);
        display->setColour (juce::Label::textColourId, lightColour);
        addAndMakeVisible (display);
    }

    struct TextField
    {
        juce::Label* label;
        const FieldSpec& field;
    };

    for (auto [label, field] : { TextField { &quatsOscAddress, ConfigFields::quatsOscAddress },
                                TextField { &quatsKey, ConfigFields::quatsKey },
                                TextField { &rollOscAddress, ConfigFields::rollOscAddress },
                                TextField { &pitchOscAddress, ConfigFields::pitchOscAddress },
                                TextField { &yawOscAddress, ConfigFields::yawOscAddress },
                                TextField { &rpyOscAddress, ConfigFields::rpyOscAddress },
                                TextField { &rollOscMin, ConfigFields::rollOscMin },
                                TextField { &pitchOscMin, ConfigFields::pitchOscMin },
                                TextField { &yawOscMin, ConfigFields::yawOscMin },
                                TextField { &rollOscMax, ConfigFields::rollOscMax },
                                TextField { &pitchOscMax, ConfigFields::pitchOscMax },
                                TextField { &yawOscMax, ConfigFields::yawOscMax },
                                TextField { &ipAddress, ConfigFields::ipAddress },
                                TextField { &portNumber, ConfigFields::portNumber } })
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

        label->setLookAndFeel (&vantorelLookAndFeel);
        label->setColour (juce::Label::textColourId, darkColour);
        label->setColour (juce::Label::backgroundColourId, lightColour);
        label->setFont (labelFont.withPointHeight (13.0f));
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    }

    addAndMakeVisible (headView);

    // The shortcuts (keyPressed) need the focus somewhere in this window.
    setWantsKeyboardFocus (true);

    loadSettings();
    resumeInput();
    seenCalibrationStarts = bridge.getCalibration().startCount;

    startTimer (50);
    setSize (300, 650);
}

MainComponent::~MainComponent()
{
    // No tick may touch members that are already gone.
    stopTimer();

    // The last try for settings that could not be written; the window is going, so
    // a failure can only be told where the program was started from.
    if (settingsFile != nullptr)
    {
        settingsFile->onStateChange = nullptr;

        if (! settingsFile->saveIfNeeded())
            std::cerr << SettingsMessages::notSaved (settingsFile->getWriteProblem()) << std::endl;
    }
}

void MainComponent::resized()
{
    // A fixed panel: the places do not depend on the component's size.
    serialButton.setBounds (10, 100, 135, 30);
    oscButton.setBounds (155, 100, 135, 30);
    refreshButton.setBounds (10, 140, 135, 30);
    connectButton.setBounds (155, 140, 135, 30);
    portListCB.setBounds (155, 180, 135, 30);

    rollLabel.setBounds (70, 280, 65, 20);
    pitchLabel.setBounds (70, 300, 65, 20);
    yawLabel.setBounds (70, 320, 65, 20);
    resetButton.setBounds (155, 280, 135, 60);
    optionsButton.setBounds (118, 9, 64, 22);
    headView.setBounds (220, 220, 50, 50);

    quatsOscActive.setBounds (10, 410, 25, 25);
    quatsOscAddress.setBounds (40, 410, 105, 25);
    quatsKey.setBounds (155, 410, 135, 25);

    rollOscActive.setBounds (10, 440, 25, 25);
    pitchOscActive.setBounds (10, 470, 25, 25);
    yawOscActive.setBounds (10, 500, 25, 25);
    rpyOscActive.setBounds (10, 530, 25, 25);

    rollOscAddress.setBounds (40, 440, 105, 25);
    pitchOscAddress.setBounds (40, 470, 105, 25);
    yawOscAddress.setBounds (40, 500, 105, 25);
    rpyOscAddress.setBounds (40, 530, 105, 25);

    rollOscMin.setBounds (155, 440, 40, 25);
    pitchOscMin.setBounds (155, 470, 40, 25);
    yawOscMin.setBounds (155, 500, 40, 25);
    rollOscMax.setBounds (200, 440, 40, 25);
    pitchOscMax.setBounds (200, 470, 40, 25);
    yawOscMax.setBounds (200, 500, 40, 25);
    rollValueLabel.setBounds (245, 440, 45, 25);
    pitchValueLabel.setBounds (245, 470, 45, 25);
    yawValueLabel.setBounds (245, 500, 45, 25);

    yprOrderCB.setBounds (155, 530, 135, 25);
    ipAddress.setBounds (10, 560, 135, 25);
    portNumber.setBounds (155, 560, 135, 25);
    presetsCB.setBounds (10, 590, 280, 25);
}
