#pragma once

#include "OptionsTestAccess.h"
#include "support/UiTestSupport.h"
#include "logic/config/SettingsStore.h"

/*  The Options window's colours, and the main window over fresh settings and
    presets folders that shows it: shared by the Options test files.
*/

inline const juce::Colour darkColour { 0xff1d1d1d }, lightColour { 0xffd1dbf4 };

class OptionsWindowTest : public ::testing::Test
{
protected:
    void TearDown() override { UiTest::closeMessageBoxes(); }

    std::unique_ptr<MainComponent> makeComponent()
    {
        return std::make_unique<MainComponent> (settings.folder, presets.folder);
    }

    juce::File settingsFile() const { return settings.folder.getChildFile (SettingsStore::fileName); }

    UiTest::TempFolder settings, presets;
};
