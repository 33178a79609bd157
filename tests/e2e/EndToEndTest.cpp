#include "RunningProgram.h"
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

namespace
{
// Below the range the system hands out to unbound sockets, so no other socket can
// be given it.
constexpr int receiverPort = 27231;

const juce::Colour accentColour { 0xff6580c8 }, lightColour { 0xffd1dbf4 }, darkColour { 0xff1d1d1d },
    onColour { 0xff65c89e };

/** Places of controls, in window pixels. */
const juce::Point<int> oscButtonCentre { 222, 115 }, resetButtonCentre { 222, 310 }, optionsButtonCentre { 150, 20 };
const juce::Rectangle<int> rollMaxField { 200, 440, 40, 25 }, pitchMaxField { 200, 470, 40, 25 };

/** The nearest of the window's four colours: buttons shade their colour a little. */
juce::Colour nearestThemeColour (juce::Colour c)
{
    auto distance = [c] (juce::Colour t)
    {
        return std::abs (c.getRed() - t.getRed()) + std::abs (c.getGreen() - t.getGreen())
             + std::abs (c.getBlue() - t.getBlue());
    };

    auto best = darkColour;

    for (auto t : { accentColour, lightColour, onColour })
        if (distance (t) < distance (best))
            best = t;

    return best;
}

/** Counts pixels of a region nearest to a theme colour. */
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour theme)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (nearestThemeColour (image.getPixelAt (x, y)) == theme)
                ++count;

    return count;
}

/** A point of the window and the theme colour it should show. */
struct Place
{
    const char* what;
    int x, y;
    juce::Colour expected;
};

/** The places a picture shows in another colour, one a line; empty when all match. */
juce::String wrongColours (const juce::Image& screen, const std::vector<Place>& places)
{
    if (! screen.isValid() || screen.getWidth() != 300 || screen.getHeight() != 650)
        return "no picture of the whole window";

    juce::String wrong;

    for (const auto& place : places)
    {
        const auto colour = screen.getPixelAt (place.x, place.y);

        if (nearestThemeColour (colour) != place.expected)
            wrong << place.what << " at " << place.x << ", " << place.y << ": " << colour.toDisplayString (false)
                  << "\n";
    }

    return wrong;
}

/** The OSC input button shows it is on. */
bool oscIsOn (const juce::Image& screen)
{
    return screen.isValid() && nearestThemeColour (screen.getPixelAt (165, 106)) == onColour;
}

/** Collects what the program sends, by address. */
class OutputListener : private juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
public:
    OutputListener()
    {
        connected = receiver.connect (receiverPort);
        receiver.addListener (this);
    }

    ~OutputListener() override { receiver.disconnect(); }

    bool connected = false;

    std::map<juce::String, std::vector<float>> latest()
    {
        const std::scoped_lock lock (mutex);
        return received;
    }

    void clear()
    {
        const std::scoped_lock lock (mutex);
        received.clear();
    }

private:
    void oscMessageReceived (const juce::OSCMessage& message) override
    {
        std::vector<float> values;

        for (const auto& argument : message)
            values.push_back (argument.isFloat32() ? argument.getFloat32() : NAN);

        const std::scoped_lock lock (mutex);
        received[message.getAddressPattern().toString()] = values;
    }

    juce::OSCReceiver receiver;
    std::mutex mutex;   // message thread of the test and the receiver's thread
    std::map<juce::String, std::vector<float>> received;
};

class EndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            VANTOREL_CANNOT_RUN ("needs a display (run under xvfb-run)");

        folder = TestSupport::createFreshFolder ("vantorel-e2e");
        program = std::make_unique<RunningProgram> (folder);
    }

    void TearDown() override
    {
        program.reset();
        folder.deleteRecursively();
    }

    /** Every message on, to a port of this test, angles in degrees, combined as y p r;
        the input the program resumes, when given; further keys, or other values, last. */
    void writeSettings (const juce::String& inputSource = {},
                        const std::vector<std::pair<juce::String, juce::String>>& more = {}) const
    {
        juce::XmlElement root ("PROPERTIES");
        const std::pair<const char*, juce::String> values[] = {
            { "portListCB", "0" },           { "quatsOscActive", "1" },      { "quatsOscAddress", "/q" },
            { "quatsKey", "qW, qX, qY, qZ" }, { "rollOscActive", "1" },       { "pitchOscActive", "1" },
            { "yawOscActive", "1" },         { "rpyOscActive", "1" },        { "rollOscAddress", "/r" },
            { "pitchOscAddress", "/p" },     { "yawOscAddress", "/y" },      { "rpyOscAddress", "/ypr" },
            { "rollOscMin", "-180" },        { "pitchOscMin", "-180" },      { "yawOscMin", "-180" },
            { "rollOscMax", "180" },         { "pitchOscMax", "180" },       { "yawOscMax", "180" },
            { "yprOrderCB", "2" },           { "ipAddress", "127.0.0.1" },   { "portNumber", juce::String (receiverPort) },
            { "loadSettingsFile", "1" },
        };

        for (const auto& [name, value] : values)
        {
            auto* element = root.createNewChildElement ("VALUE");
            element->setAttribute ("name", name);
            element->setAttribute ("val", value);
        }

        if (inputSource.isNotEmpty())
        {
            auto* element = root.createNewChildElement ("VALUE");
            element->setAttribute ("name", "inputSource");
            element->setAttribute ("val", inputSource);
        }

        for (const auto& [name, value] : more)
        {
            auto* element = root.getChildByAttribute ("name", name);

            if (element == nullptr)
            {
                element = root.createNewChildElement ("VALUE");
                element->setAttribute ("name", name);
            }

            element->setAttribute ("val", value);
        }

        ASSERT_TRUE (root.writeTo (program->settingsFile()));
    }

    juce::String storedValue (const juce::String& key) const
    {
        if (auto xml = juce::XmlDocument::parse (program->settingsFile()))
            if (auto* value = xml->getChildByAttribute ("name", key))
                return value->getStringAttribute ("val");

        return {};
    }

    void startAndExpectWindow()
    {
        ASSERT_TRUE (program->start()) << program->output();
    }

    void quitAndExpectCleanExit (int signalNumber = SIGTERM)
    {
        program->sendSignal (signalNumber);
        EXPECT_TRUE (waitFor ([this] { return program->hasExited(); }));
        EXPECT_TRUE (program->exitedCleanly()) << program->output();
    }

    juce::File folder;
    std::unique_ptr<RunningProgram> program;
};

/** Sends one tracker sample the way a tracker program would. */
void sendSample (float w, float x, float y, float z, const char* types = "ffff")
{
    run ({ "oscsend", "127.0.0.1", "8888", "/bridge/quat", types, juce::String (w, 7), juce::String (x, 7),
           juce::String (y, 7), juce::String (z, 7) });
}

/** Sends what opentrack's "UDP over network" output sends: six little-endian doubles. */
void sendOpentrackPose (double yaw, double pitch, double roll)
{
    char bytes[48];

    for (int i = 0; i < 6; ++i)
    {
        const double value = i == 3 ? yaw : i == 4 ? pitch : i == 5 ? roll : 0.0;
        juce::uint64 bits;
        std::memcpy (&bits, &value, sizeof (bits));

        for (int b = 0; b < 8; ++b)
            bytes[i * 8 + b] = (char) ((bits >> (8 * b)) & 0xff);
    }

    juce::DatagramSocket socket;
    socket.write ("127.0.0.1", 8888, bytes, (int) sizeof (bytes));
}

bool near (const std::vector<float>& got, const std::vector<float>& expected)
{
    if (got.size() != expected.size())
        return false;

    for (size_t i = 0; i < got.size(); ++i)
        if (! (std::abs (got[i] - expected[i]) < 1.0e-3f))
            return false;

    return true;
}
} // namespace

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

namespace
{
/** A quaternion preset and an angles preset whose combined message has its own order. */
const char* const receiverPresets = R"(<?xml version="1.0"?>
<presets>
  <preset ID="1" name="Quaternion" quatsOscActive="1" quatsOscAddress="/SceneRotator/quaternions"
          quatsKey="qW, -qY, qX, -qZ"/>
  <preset ID="2" name="Angles" yawOscActive="1" rpyOscActive="1" yawOscAddress="/yaw" rpyOscAddress="/rotation"
          yawOscMin="0" yawOscMax="1" yprOrderCB="6"/>
</presets>
)";

/** What each output of the test's settings sends, written out by hand: the main
    window's (writeSettings) and the two presets'. */
OutputSettings expectedMain()
{
    OutputSettings s;
    s.quatEnabled = true;
    s.quatAddress = "/q";
    s.quatOrder = { 0, 1, 2, 3 };
    s.quatSigns = { 1, 1, 1, 1 };
    s.roll = { true, "/r", -180.0f, 180.0f };
    s.pitch = { true, "/p", -180.0f, 180.0f };
    s.yaw = { true, "/y", -180.0f, 180.0f };
    s.combinedEnabled = true;
    s.combinedAddress = "/ypr";
    s.combinedOrder = "ypr";
    return s;
}

OutputSettings expectedQuaternionReceiver()
{
    OutputSettings s;
    s.quatEnabled = true;
    s.quatAddress = "/SceneRotator/quaternions";
    s.quatOrder = { 0, 2, 1, 3 };
    s.quatSigns = { 1, -1, 1, -1 };
    return s;
}

OutputSettings expectedAnglesReceiver()
{
    auto s = expectedMain();
    s.quatEnabled = false;
    s.roll.enabled = false;
    s.pitch.enabled = false;
    s.yaw = { true, "/yaw", 0.0f, 1.0f };
    s.combinedAddress = "/rotation";
    s.combinedOrder = "pyr";
    return s;
}

/** A peer that catches one output of the program, and what must arrive there for a
    sample, worked out by the test's own formulas from that output's settings.
    Angles from the sample's rotation matrix (the textbook formula, frame x right,
    y forward, z up): the right ear's height gives the roll (tilting right lowers it),
    its heading the yaw (turning right swings it back), and the heights of the nose and
    crown the pitch; past +-90 degrees of pitch the roll is shown mirrored. Each angle
    goes linearly from -180..180 onto min..max. */
struct CheckedOutput
{
    CheckedOutput (const char* outputName, const OutputSettings& outputSettings)
        : name (outputName), settings (outputSettings)
    {
    }

    struct Expected
    {
        juce::String address;
        std::vector<float> values;
    };

    std::vector<Expected> expectedFor (const Quaternion& sample) const
    {
        const auto n = std::sqrt (sample.w * sample.w + sample.x * sample.x + sample.y * sample.y + sample.z * sample.z);
        const double q[] = { sample.w / n, sample.x / n, sample.y / n, sample.z / n };
        const auto w = q[0], x = q[1], y = q[2], z = q[3];

        const double rightEar[] = { 1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y) };
        const auto noseHeight = 2 * (y * z + w * x), crownHeight = 1 - 2 * (x * x + y * y);
        const auto degrees = [] (double radians) { return radians * 180.0 / juce::MathConstants<double>::pi; };

        const auto pitch = degrees (std::atan2 (noseHeight, crownHeight));
        const auto yaw = degrees (std::atan2 (-rightEar[1], rightEar[0]));
        auto roll = degrees (std::asin (juce::jlimit (-1.0, 1.0, -rightEar[2])));

        if (std::abs (pitch) > 90.0)
            roll = -roll;

        const auto scaled = [] (double angle, const OutputSettings::Angle& a)
        {
            return (float) ((angle + 180.0) / 360.0 * ((double) a.max - (double) a.min) + (double) a.min);
        };

        const std::map<juce::juce_wchar, float> byLetter { { 'r', scaled (roll, settings.roll) },
                                                           { 'p', scaled (pitch, settings.pitch) },
                                                           { 'y', scaled (yaw, settings.yaw) } };
        std::vector<Expected> messages;

        if (settings.quatEnabled)
        {
            Expected m { settings.quatAddress, {} };

            for (int k = 0; k < 4; ++k)
                m.values.push_back ((float) (settings.quatSigns[k] * q[settings.quatOrder[k]]));

            messages.push_back (m);
        }

        for (const auto& [angle, letter] : { std::pair { &settings.roll, 'r' }, std::pair { &settings.pitch, 'p' },
                                             std::pair { &settings.yaw, 'y' } })
            if (angle->enabled)
                messages.push_back ({ angle->address, { byLetter.at (letter) } });

        if (settings.combinedEnabled)
        {
            Expected m { settings.combinedAddress, {} };

            for (const auto letter : settings.combinedOrder)
                m.values.push_back (byLetter.at (letter));

            messages.push_back (m);
        }

        return messages;
    }

    /** True when the program's next datagrams are the messages expected for this
        sample: each address, its float arguments and their number exact, each value
        within 2e-4 (the program rounds through floats); says what differed otherwise. */
    ::testing::AssertionResult receivesExactly (const Quaternion& sample)
    {
        const auto expected = expectedFor (sample);

        for (size_t k = 0; k < expected.size(); ++k)
        {
            const auto got = peer.receive (20000);
            const auto& e = expected[k];

            if (! got.has_value())
                return ::testing::AssertionFailure() << name << ": message " << k << " (" << e.address << ") did not come";

            if (got->address != e.address || got->typeTags != juce::String::repeatedString ("f", (int) e.values.size())
                || got->values.size() != e.values.size())
                return ::testing::AssertionFailure() << name << ": got " << got->address << " ," << got->typeTags
                                                     << ", not " << e.address << " with " << e.values.size() << " floats";

            for (size_t i = 0; i < e.values.size(); ++i)
                if (! (std::abs (got->values[i] - e.values[i]) <= 2e-4f))
                    return ::testing::AssertionFailure() << name << ": " << e.address << " value " << i << " is "
                                                         << got->values[i] << ", not " << e.values[i];
        }

        ++received;
        return ::testing::AssertionSuccess();
    }

    const char* name;
    OutputSettings settings;
    OscTestPeer peer;
    int received = 0;
};

/** Where the switch of a receiver row is in the Options window. */
juce::Point<int> receiverSwitchCentre (int row)
{
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, {}, {});

    for (auto* child : options.find (ConfigFields::receivers)->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == ReceiverRows::rowTitle (row))
                return options.getLocalArea (button, button->getLocalBounds()).getCentre();

    return {};
}
} // namespace

TEST_F (EndToEndTest, ExtraReceiversGetExactlyTheirPresetsMessagesStopAtOnceAndComeBackAfterARestart)
{
    CheckedOutput main ("main output", expectedMain());
    CheckedOutput quaternion ("quaternion receiver", expectedQuaternionReceiver());
    CheckedOutput angles ("angles receiver", expectedAnglesReceiver());

    ASSERT_TRUE (folder.getChildFile ("presets.xml").replaceWithText (receiverPresets));
    const auto row = [] (int preset, int port)
    {
        return R"(<RECEIVER enabled="1" preset=")" + juce::String (preset) + R"(" host="127.0.0.1" port=")"
             + juce::String (port) + R"("/>)";
    };
    writeSettings ("osc", { { "portNumber", juce::String (main.peer.getPort()) },
                            { "receivers", "<RECEIVERS>" + row (2, angles.peer.getPort())
                                               + row (1, quaternion.peer.getPort()) + "</RECEIVERS>" } });
    startAndExpectWindow();

    // The input resumed before the window showed. Each sample is sent when the one
    // before it has arrived everywhere, so nothing can be lost in a full buffer.
    juce::OSCSender tracker;
    ASSERT_TRUE (tracker.connect ("127.0.0.1", 8888));
    juce::Random random (14);

    const auto sendSampleEverywhere = [&] (std::initializer_list<CheckedOutput*> outputs)
    {
        const float q[] = { 0.2f + random.nextFloat() * 0.8f, random.nextFloat() * 2.0f - 1.0f,
                            random.nextFloat() * 2.0f - 1.0f, random.nextFloat() * 2.0f - 1.0f };
        tracker.send ("/bridge/quat", q[0], q[1], q[2], q[3]);
        const Quaternion sample { q[0], q[1], q[2], q[3] };

        for (auto* output : outputs)
            if (const auto result = output->receivesExactly (sample); ! result)
                return result;

        return ::testing::AssertionSuccess();
    };

    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (sendSampleEverywhere ({ &main, &quaternion, &angles })) << "sample " << i << "\n" << program->output();

    EXPECT_EQ (main.received, 200);
    EXPECT_EQ (quaternion.received, 200);
    EXPECT_EQ (angles.received, 200);

    // The first row switched off in the Options window: from the moment the switch
    // shows it, samples reach the others only.
    const auto optionsWindow = [this]
    {
        return run ({ "xdotool", "search", "--all", "--onlyvisible", "--pid", juce::String (program->processId()),
                      "--name", "^Vantorel Options$" })
            .trim();
    };

    ASSERT_TRUE (program->clickOnce (optionsButtonCentre, [&] { return optionsWindow().isNotEmpty(); }));
    const auto switchCentre = receiverSwitchCentre (0);

    // The switch's colour, left of its text: lit while on.
    const auto switchShows = [&] (juce::Colour colour)
    {
        return waitFor ([&]
        {
            const auto shot = program->screenshotOfWindow (optionsWindow());
            return shot.isValid() && nearestThemeColour (shot.getPixelAt (switchCentre.x - 46, switchCentre.y)) == colour;
        });
    };

    // One click each way: a second click would switch it back, so none is retried.
    const auto clickSwitch = [&]
    {
        run ({ "xdotool", "mousemove", "--window", optionsWindow(), juce::String (switchCentre.x),
               juce::String (switchCentre.y), "click", "1", "mousemove", "--window", optionsWindow(), "5", "5" });
    };

    ASSERT_TRUE (switchShows (onColour));
    clickSwitch();
    ASSERT_TRUE (switchShows (accentColour));

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (sendSampleEverywhere ({ &main, &quaternion })) << "sample " << i << " with the row off";

    // On again: what it gets next is the next sample, so nothing came while it was off.
    clickSwitch();
    ASSERT_TRUE (switchShows (onColour));
    ASSERT_TRUE (sendSampleEverywhere ({ &main, &quaternion, &angles }));
    quitAndExpectCleanExit();

    // Restarted, the rows are there before anyone opens the Options window.
    startAndExpectWindow();

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (sendSampleEverywhere ({ &main, &quaternion, &angles })) << "sample " << i << " after the restart";

    quitAndExpectCleanExit();
}
