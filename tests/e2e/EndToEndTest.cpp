#include "EndToEndFixture.h"
#include "logic/config/PresetsFile.h"
#include "engine/tracking/TrackingEngine.h"
#include "support/OscTestPeer.h"
#include "support/CannotRun.h"
#include "support/FreshFolder.h"
#include "window/options/OptionsComponent.h"

#include <juce_osc/juce_osc.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

using namespace EndToEnd;

// The window program run as a person runs it: its input and output, its Options
// window, its settings across restarts, its pixels, and its installation. The
// extra receivers are ReceiversEndToEndTest's.

TEST_F (EndToEndTest, OscSamplesBecomeTheFiveMessagesAndResetZeroesThePose)
{
    writeSettings();
    OutputListener listener;
    ASSERT_TRUE (listener.connected);
    startAndExpectWindow();

    ASSERT_TRUE (program->clickOnce (oscButtonCentre, [this] { return oscIsOn (program->screenshot()); }));

    // 45 degrees about z. Until the click is handled nothing listens on 8888,
    // so keep sending until all five messages came back.
    const auto w = std::cos (juce::MathConstants<float>::pi / 8.0f);
    const auto z = std::sin (juce::MathConstants<float>::pi / 8.0f);
    const auto allFive = [&listener]
    {
        const auto got = listener.latest();
        return got.size() == 5 && got.count ("/q") && got.count ("/r") && got.count ("/p") && got.count ("/y")
            && got.count ("/ypr");
    };

    ASSERT_TRUE (waitFor ([&]
    {
        sendSample (w, 0.0f, 0.0f, z);
        return allFive();
    }, 30000, 300)) << program->output();

    const auto got = listener.latest();
    EXPECT_TRUE (near (got.at ("/q"), { w, 0.0f, 0.0f, z }));
    EXPECT_TRUE (near (got.at ("/r"), { 0.0f }));
    EXPECT_TRUE (near (got.at ("/p"), { 0.0f }));
    EXPECT_TRUE (near (got.at ("/y"), { -45.0f })) << got.at ("/y")[0];
    EXPECT_TRUE (near (got.at ("/ypr"), { -45.0f, 0.0f, 0.0f }));

    // After Reset the pose the tracker holds reads zero.
    EXPECT_TRUE (program->clickOnce (resetButtonCentre, [&]
    {
        listener.clear();
        sendSample (w, 0.0f, 0.0f, z);
        return waitFor ([&] { return allFive(); }, 2000, 20) && near (listener.latest().at ("/y"), { 0.0f });
    }));

    const auto afterReset = listener.latest();
    EXPECT_TRUE (near (afterReset.at ("/q"), { 1.0f, 0.0f, 0.0f, 0.0f }));
    EXPECT_TRUE (near (afterReset.at ("/ypr"), { 0.0f, 0.0f, 0.0f }));

    // Ctrl+C in the terminal quits like the close button.
    quitAndExpectCleanExit (SIGINT);
}

TEST_F (EndToEndTest, TrackersOfEveryKindAndRecentringFromAnywhere)
{
    writeSettings();
    OutputListener listener;
    ASSERT_TRUE (listener.connected);
    startAndExpectWindow();
    ASSERT_TRUE (program->clickOnce (oscButtonCentre, [this] { return oscIsOn (program->screenshot()); }));

    // Each step sends until what it does shows, so a datagram lost on a loaded
    // machine costs time, not the test; every step may be repeated harmlessly.
    const auto sendUntilYawReads = [&listener] (float degrees, const std::function<void()>& send, int timeoutMs = 10000)
    {
        listener.clear();

        return waitFor ([&]
        {
            send();
            const auto got = listener.latest();
            return got.count ("/y") && near (got.at ("/y"), { degrees });
        }, timeoutMs, 100);
    };

    // float64 arguments, as liblo writes them. Sent until the input listens.
    const auto w = std::cos (juce::MathConstants<float>::pi / 8.0f);
    const auto z = std::sin (juce::MathConstants<float>::pi / 8.0f);
    ASSERT_TRUE (sendUntilYawReads (-45.0f, [&] { sendSample (w, 0.0f, 0.0f, z, "dddd"); }, 30000)) << program->output();

    // opentrack's UDP output on the same port: turned right 30 degrees.
    EXPECT_TRUE (sendUntilYawReads (30.0f, [] { sendOpentrackPose (30.0, 0.0, 0.0); }));

    // "/bridge/reset" recentres: the same pose then reads zero.
    EXPECT_TRUE (sendUntilYawReads (0.0f, []
    {
        run ({ "oscsend", "127.0.0.1", "8888", "/bridge/reset" });
        sendOpentrackPose (30.0, 0.0, 0.0);
    }));

    // And so does R, with the window in front: a further 30 degrees reads 30 until then.
    EXPECT_TRUE (sendUntilYawReads (30.0f, [] { sendOpentrackPose (60.0, 0.0, 0.0); }));

    // Pressed once, with the focus on the window (the OSC button's click gave it).
    ASSERT_TRUE (program->pressKey ("r"));
    EXPECT_TRUE (sendUntilYawReads (0.0f, [] { sendOpentrackPose (60.0, 0.0, 0.0); }))
        << "one press of R did not recentre within 10 s: yaw reads "
        << (listener.latest().count ("/y") ? juce::String (listener.latest().at ("/y")[0]) : juce::String ("nothing"));
    quitAndExpectCleanExit();
}

TEST_F (EndToEndTest, OptionsWindowOpensFromTheHeaderAndTheKeyboardAndItsSettingsSurviveARestart)
{
    writeSettings();
    startAndExpectWindow();

    const auto optionsWindow = [this]
    {
        return run ({ "xdotool", "search", "--all", "--onlyvisible", "--pid", juce::String (program->processId()),
                      "--name", "^Vantorel Options$" })
            .trim();
    };

    ASSERT_TRUE (program->clickOnce (optionsButtonCentre, [&] { return optionsWindow().isNotEmpty(); }));

    // Drawn in the main window's colours: a light section bar on the dark background.
    juce::Image options;
    ASSERT_TRUE (waitFor ([&]
    {
        options = program->screenshotOfWindow (optionsWindow());
        return options.isValid() && nearestThemeColour (options.getPixelAt (250, 50)) == lightColour;
    }));
    EXPECT_EQ (nearestThemeColour (options.getPixelAt (5, 5)), darkColour);

    // Escape closes it; Ctrl+comma in the main window opens it again.
    run ({ "xdotool", "key", "Escape" });
    ASSERT_TRUE (waitFor ([&] { return optionsWindow().isEmpty(); }));
    run ({ "xdotool", "key", "ctrl+comma" });
    ASSERT_TRUE (waitFor ([&] { return optionsWindow().isNotEmpty(); }));

    // From the keyboard alone: the choice has the focus (Down picks "w last"), Tab
    // twice reaches "Yaw only", Return switches it on.
    run ({ "xdotool", "key", "Down" });
    ASSERT_TRUE (waitFor ([this] { return storedValue ("inputKey") == "qX, qY, qZ, qW"; })) << storedValue ("inputKey");
    run ({ "xdotool", "key", "Tab", "Tab", "Return" });
    ASSERT_TRUE (waitFor ([this] { return storedValue ("resetYawOnly") == "1"; }));
    quitAndExpectCleanExit();

    // Restarted, the program reads w last at once.
    OutputListener listener;
    ASSERT_TRUE (listener.connected);
    startAndExpectWindow();
    ASSERT_TRUE (program->clickOnce (oscButtonCentre, [this] { return oscIsOn (program->screenshot()); }));

    const auto w = std::cos (juce::MathConstants<float>::pi / 8.0f);
    const auto z = std::sin (juce::MathConstants<float>::pi / 8.0f);
    EXPECT_TRUE (waitFor ([&]
    {
        sendSample (0.0f, 0.0f, z, w);
        const auto got = listener.latest();
        return got.count ("/y") && near (got.at ("/y"), { -45.0f });
    }, 30000, 300)) << program->output();

    quitAndExpectCleanExit();
}

TEST_F (EndToEndTest, ARestartWithOscSavedBridgesWithoutAClick)
{
    writeSettings ("osc");
    OutputListener listener;
    ASSERT_TRUE (listener.connected);
    startAndExpectWindow();

    // Nobody clicks: the samples come back as the five messages.
    ASSERT_TRUE (waitFor ([&]
    {
        sendSample (1.0f, 0.0f, 0.0f, 0.0f);
        return listener.latest().size() == 5;
    }, 30000, 300)) << program->output();

    EXPECT_TRUE (oscIsOn (program->screenshot()));
    EXPECT_TRUE (near (listener.latest().at ("/q"), { 1.0f, 0.0f, 0.0f, 0.0f }));

    // Still OSC after quitting, for the next start.
    quitAndExpectCleanExit();
    EXPECT_EQ (storedValue ("inputSource"), "osc");
}

TEST_F (EndToEndTest, FieldChangesAreSavedAfterTheDelayAndAtQuit)
{
    writeSettings();
    startAndExpectWindow();

    ASSERT_TRUE (program->editField (rollMaxField, "90"));
    EXPECT_TRUE (waitFor ([this] { return storedValue ("rollOscMax") == "90"; })) << storedValue ("rollOscMax");

    // Quit as soon as the edit shows as committed, well inside the delayed
    // write's three seconds: the change must still land. Should the machine be
    // so slow that the delayed write came first, the quit would prove nothing,
    // so edit again.
    juce::String pitchMax;

    for (const auto* value : { "45", "46", "47" })
    {
        ASSERT_TRUE (program->editField (pitchMaxField, value));

        if (storedValue ("pitchOscMax") != value)
        {
            pitchMax = value;
            break;
        }
    }

    ASSERT_TRUE (pitchMax.isNotEmpty()) << "every edit was written before the quit could follow it";
    quitAndExpectCleanExit();
    EXPECT_EQ (storedValue ("pitchOscMax"), pitchMax);
    EXPECT_EQ (storedValue ("rollOscMax"), "90");
}

TEST_F (EndToEndTest, ScreenShowsTheLayoutColoursAndTheOscTexts)
{
    writeSettings();
    startAndExpectWindow();

    // Each look waits until the window shows everything it checks, hover
    // colours gone: the pointer is parked off the buttons, but the repaint that
    // follows may land after a picture that already shows the rest.
    const std::vector<Place> serialPlaces {
        { "background", 5, 200, darkColour },
        { "input bar", 150, 85, lightColour },
        { "orientation bar", 150, 265, lightColour },
        { "output bar", 150, 395, lightColour },
        { "Serial button, on", 20, 106, onColour },
        { "OSC button, off", 165, 106, accentColour },
        { "Refresh button", 20, 146, accentColour },
        { "Q toggle, on", 14, 414, onColour },
        { "quaternion address field", 45, 415, lightColour },
        { "port field", 160, 565, lightColour },
        { "footer gap", 150, 640, darkColour },
    };

    // Serial shows the port box's caption.
    const juce::Rectangle<int> captionArea { 10, 180, 135, 30 };
    juce::Image serialScreen;
    EXPECT_TRUE (program->screenshotUntil ([&] (const juce::Image& screen)
    {
        return wrongColours (screen, serialPlaces).isEmpty() && countNear (screen, captionArea, lightColour) > 20;
    }, serialScreen)) << "the window did not come to show serial input as expected";

    EXPECT_EQ (wrongColours (serialScreen, serialPlaces), "");
    EXPECT_GT (countNear (serialScreen, captionArea, lightColour), 20);

    // The head is drawn over the orientation bar: not just the bar's colour. Its
    // OpenGL context may start after the rest is painted.
    const juce::Rectangle<int> headArea { 220, 220, 50, 50 };
    EXPECT_TRUE (waitFor ([this, headArea]
    {
        const auto screen = program->screenshot();
        return screen.isValid()
            && countNear (screen, headArea, lightColour) < headArea.getWidth() * headArea.getHeight() * 9 / 10;
    }));

    // OSC: its button on, Serial's off, and the serial controls give way to the
    // receiving port and address texts. Left of the centred texts, where the
    // Refresh button was, nothing of it is left.
    const std::vector<Place> oscPlaces {
        { "OSC button, on", 165, 106, onColour },
        { "Serial button, off", 20, 106, accentColour },
    };
    const juce::Rectangle<int> refreshArea { 10, 140, 60, 30 }, textRows { 40, 145, 220, 50 };
    juce::Image oscScreen;
    EXPECT_TRUE (program->clickOnce (oscButtonCentre, [&]
    {
        oscScreen = program->screenshot();
        return wrongColours (oscScreen, oscPlaces).isEmpty() && countNear (oscScreen, refreshArea, accentColour) == 0
            && countNear (oscScreen, textRows, lightColour) > 100;
    })) << "the window did not come to show OSC input as expected";

    EXPECT_EQ (wrongColours (oscScreen, oscPlaces), "");
    EXPECT_EQ (countNear (oscScreen, refreshArea, accentColour), 0);
    EXPECT_GT (countNear (oscScreen, textRows, lightColour), 100);

    quitAndExpectCleanExit();
}

// As a shell starts an installed program: by its name through PATH, from the
// user's own folder. It finds the presets beside itself, applies preset 1 on
// its first start and keeps its settings beside itself (its folder is
// writable here), leaving the folder it was started from alone.
TEST_F (EndToEndTest, StartedByNameFromAnotherFolderUsesItsOwnFolder)
{
    const auto presets = folder.getChildFile ("presets.xml");
    ASSERT_TRUE (juce::File (VANTOREL_SOURCE_DIR).getChildFile ("resources/Resources/presets.xml").copyFileTo (presets));
    auto presetsXml = juce::XmlDocument::parse (presets);
    ASSERT_NE (presetsXml, nullptr);
    auto* first = presetsXml->getChildByAttribute ("ID", "1");
    ASSERT_NE (first, nullptr);

    const auto home = folder.getSiblingFile (folder.getFileName() + "-home");
    ASSERT_TRUE (home.createDirectory().wasOk());
    ASSERT_TRUE (program->start (home)) << program->output();

    const auto holdsPresetOne = [this, first]
    {
        for (int i = 0; i < first->getNumAttributes(); ++i)
        {
            const auto key = first->getAttributeName (i);

            if (key != "ID" && key != "name" && storedValue (key) != first->getAttributeValue (i))
                return false;
        }

        return true;
    };

    EXPECT_TRUE (waitFor (holdsPresetOne)) << program->settingsFile().loadFileAsString();
    quitAndExpectCleanExit();
    EXPECT_TRUE (holdsPresetOne());
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0);
    home.deleteRecursively();
}

TEST_F (EndToEndTest, SecondInstanceOpensItsOwnWindow)
{
    startAndExpectWindow();

    const auto otherFolder = folder.getSiblingFile (folder.getFileName() + "-second");
    {
        RunningProgram second (otherFolder);
        ASSERT_TRUE (second.start()) << second.output();
        EXPECT_FALSE (program->hasExited());

        second.sendSignal (SIGTERM);
        EXPECT_TRUE (waitFor ([&second] { return second.hasExited(); }));
    }
    otherFolder.deleteRecursively();

    quitAndExpectCleanExit();
}

TEST (Install, PutsProgramPresetsDesktopEntryAndIconWhereTheyAreFound)
{
    const auto prefix = TestSupport::createFreshFolder ("vantorel-install");
    run ({ "cmake", "--install", VANTOREL_BINARY_DIR, "--prefix", prefix.getFullPathName() });

    const auto program = prefix.getChildFile ("bin/Vantorel");
    EXPECT_TRUE (program.existsAsFile());
    EXPECT_TRUE (prefix.getChildFile ("bin/vantorel-bridge").existsAsFile());
    EXPECT_TRUE (prefix.getChildFile ("share/icons/hicolor/scalable/apps/vantorel.svg").existsAsFile());

    juce::StringPairArray entry;
    for (const auto& line : juce::StringArray::fromLines (prefix.getChildFile ("share/applications/vantorel.desktop")
                                                              .loadFileAsString()))
        if (line.contains ("="))
            entry.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

    EXPECT_EQ (entry["Exec"], program.getFullPathName());
    EXPECT_EQ (entry["Icon"], "vantorel");

    // The program finds its presets from its own folder, so the entry need not
    // say where to start it, and a start from a shell finds them too.
    EXPECT_FALSE (entry.containsKey ("Path"));
    const auto elsewhere = prefix.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    EXPECT_EQ (PresetsFile::locate (elsewhere, program.getParentDirectory()),
               prefix.getChildFile ("share/vantorel/presets.xml"));

    EXPECT_TRUE (prefix.getChildFile ("share/doc/vantorel/README").existsAsFile());
    EXPECT_TRUE (prefix.getChildFile ("share/doc/vantorel/copyright").loadFileAsString().contains ("License: GPL-3+"));

    prefix.deleteRecursively();
}
