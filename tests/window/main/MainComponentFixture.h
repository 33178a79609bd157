#pragma once

#include "support/UiTestSupport.h"

/*  The main window over fresh settings, presets and program folders, shared by
    the MainComponentTest files.
*/

/** A key of three terms, which does not parse. */
inline constexpr const char* badKey = "qW, qX, qY";

/** Three presets, listed out of ID order; preset 2 leaves the key alone. */
inline constexpr const char* presetsText = R"(<?xml version="1.0"?>
<presets>
  <preset ID="2" name="Angles only" rollOscActive="1" pitchOscActive="1" yawOscActive="1"
          rollOscAddress="/r" pitchOscAddress="/p" yawOscAddress="/y" rollOscMin="0" rollOscMax="1"
          yprOrderCB="4" portNumber="7000"/>
  <preset ID="1" name="First" quatsOscActive="1" quatsOscAddress="/first/q" quatsKey="qW, -qX, -qY, -qZ"
          rpyOscActive="1" rpyOscAddress="/first/ypr" yprOrderCB="2" portNumber="9000"/>
  <preset ID="3" name="Third" rpyOscActive="yes" rpyOscAddress="" portNumber="9003"/>
</presets>
)";

class MainComponentTest : public ::testing::Test
{
protected:
    void TearDown() override { UiTest::closeMessageBoxes(); }

    std::unique_ptr<MainComponent> makeComponent()
    {
        return std::make_unique<MainComponent> (settings.folder, presets.folder, program.folder);
    }

    juce::File settingsFile() const { return settings.folder.getChildFile ("VantorelSettings.conf"); }

    void writePresets() const { presets.folder.getChildFile ("presets.xml").replaceWithText (presetsText); }

    /** Counts the configuration runs a hook causes. */
    int runsCausedBy (MainComponent& c, const std::function<void()>& hook)
    {
        UiTest::closeMessageBoxes();
        const auto before = MainComponentTestAccess::configurationRuns (c);
        hook();
        UiTest::pumpFor (100);
        UiTest::closeMessageBoxes();
        return MainComponentTestAccess::configurationRuns (c) - before;
    }

    UiTest::TempFolder settings, presets, program;
};
