#pragma once

#include "RunningProgram.h"
#include "support/CannotRun.h"
#include "support/FreshFolder.h"

#include <juce_osc/juce_osc.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

/*  The built window program under a display, its output caught on a test port:
    shared by the EndToEnd test files.
*/
namespace EndToEnd
{
// Below the range the system hands out to unbound sockets, so no other socket can
// be given it.
inline constexpr int receiverPort = 27231;

inline const juce::Colour accentColour { 0xff6580c8 }, lightColour { 0xffd1dbf4 }, darkColour { 0xff1d1d1d },
    onColour { 0xff65c89e };

/** Places of controls, in window pixels. */
inline const juce::Point<int> oscButtonCentre { 222, 115 }, resetButtonCentre { 222, 310 }, optionsButtonCentre { 150, 20 };
inline const juce::Rectangle<int> rollMaxField { 200, 440, 40, 25 }, pitchMaxField { 200, 470, 40, 25 };

/** The nearest of the window's four colours: buttons shade their colour a little. */
inline juce::Colour nearestThemeColour (juce::Colour c)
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
inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour theme)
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
inline juce::String wrongColours (const juce::Image& screen, const std::vector<Place>& places)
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
inline bool oscIsOn (const juce::Image& screen)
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
inline void sendSample (float w, float x, float y, float z, const char* types = "ffff")
{
    run ({ "oscsend", "127.0.0.1", "8888", "/bridge/quat", types, juce::String (w, 7), juce::String (x, 7),
           juce::String (y, 7), juce::String (z, 7) });
}

/** Sends what opentrack's "UDP over network" output sends: six little-endian doubles. */
inline void sendOpentrackPose (double yaw, double pitch, double roll)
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

inline bool near (const std::vector<float>& got, const std::vector<float>& expected)
{
    if (got.size() != expected.size())
        return false;

    for (size_t i = 0; i < got.size(); ++i)
        if (! (std::abs (got[i] - expected[i]) < 1.0e-3f))
            return false;

    return true;
}
} // namespace EndToEnd
