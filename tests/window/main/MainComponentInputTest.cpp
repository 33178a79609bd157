#include "support/UiTestSupport.h"
#include "support/OscTestPeer.h"
#include "engine/serial/SerialPort.h"
#include "logic/config/SettingsStore.h"
#include "support/PseudoTerminal.h"
#include "support/HeldOpens.h"

#include <atomic>
#include <cerrno>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

using Access = MainComponentTestAccess;
using namespace UiTest;

// What the window runs at start, and what it says about its input and output.

namespace
{
const juce::Colour lightColour { 0xffd1dbf4 }, darkColour { 0xff1d1d1d };

class MainComponentInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        serial::setPortScanDirectory (ports.path().c_str());
    }

    void TearDown() override
    {
        closeMessageBoxes();
        serial::setBeforeOpen ({});
        serial::setPortScanDirectory ("/dev");
    }

    juce::File settingsFile() const { return settings.folder.getChildFile (SettingsStore::fileName); }

    /** A saved configuration that sends roll to the peer, plus the given keys. */
    void writeSettings (const Pairs& extra) const
    {
        Pairs pairs { { "rollOscActive", "1" },      { "rollOscAddress", "/roll" },
                      { "rollOscMin", "-180" },      { "rollOscMax", "180" },
                      { "quatsKey", "qW, qX, qY, qZ" }, { "ipAddress", "127.0.0.1" },
                      { "portNumber", juce::String (peer.getPort()) } };
        pairs.insert (pairs.end(), extra.begin(), extra.end());
        pairs.emplace_back ("loadSettingsFile", "1");
        writeSettingsFile (settingsFile(), pairs);
    }

    /** A tracker sample sent to UDP 8888 reaches the peer as the saved roll message. */
    void expectASampleOnUdp8888ComesOutAsRoll()
    {
        juce::OSCSender tracker;
        ASSERT_TRUE (tracker.connect ("127.0.0.1", 8888));
        ASSERT_TRUE (tracker.send (juce::OSCAddressPattern ("/bridge/quat"), 1.0f, 0.0f, 0.0f, 0.0f));
        const auto roll = peer.receive();
        ASSERT_TRUE (roll.has_value());
        EXPECT_EQ (roll->address, "/roll");
    }

    std::unique_ptr<MainComponent> makeComponent()
    {
        return std::make_unique<MainComponent> (settings.folder, presets.folder);
    }

    std::string portPath (const std::string& name) const { return ports.path() + "/" + name; }

    juce::String saved (const juce::String& key) const
    {
        // Written 3 s after the change, or when the window goes.
        return valueOf (readSettingsFile (settingsFile()), key);
    }

    /** Writes tracker lines until a roll message arrives; its value, or nothing. */
    std::optional<float> rollFrom (PseudoTerminal& tracker)
    {
        std::optional<float> roll;
        pumpUntil ([&]
        {
            tracker.write ("1,0,0,0\n");
            const auto m = peer.receive (20);

            if (m.has_value() && m->address == "/roll" && m->values.size() == 1)
                roll = m->values[0];

            return roll.has_value();
        });
        return roll;
    }

    /** Which pixels of an area are drawn in the colour (nearly). */
    static int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                count += std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                             + std::abs (p.getBlue() - colour.getBlue()) < 60;
            }

        return count;
    }

    OscTestPeer peer;
    TempFolder settings, presets;
    TemporaryFolder ports;
};
} // namespace

TEST_F (MainComponentInputTest, AHeldInputPortIsNamedInTheTitleBarWithoutAMessageBoxAndTakenOnceFree)
{
    auto holder = std::make_unique<juce::DatagramSocket> (false);
    ASSERT_TRUE (holder->bindToPort (8888));

    writeSettings ({});
    auto c = makeComponent();
    closeMessageBoxes();
    const juce::Rectangle<int> statusArea { 160, 40, 125, 50 };
    const auto before = c->createComponentSnapshot (c->getLocalBounds());
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "no input"; }));

    Access::click (Access::oscButton (*c));
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "port 8888 in use"; }));
    EXPECT_EQ (Access::shownInputStatus (*c).tone, StatusText::Tone::attention);
    EXPECT_TRUE (openMessageBoxes().empty());

    // Drawn on the right of the input bar, in the palette's dark text colour; the
    // controls stay where they were.
    const auto after = c->createComponentSnapshot (c->getLocalBounds());
    EXPECT_GT (countNear (after, statusArea, darkColour), 20);
    EXPECT_EQ (countNear (before, statusArea, darkColour), 0);
    EXPECT_EQ (Access::boundsInWindow (*c, Access::oscButton (*c)), juce::Rectangle<int> (155, 100, 135, 30));

    // The destination's bar says it sends.
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownOutputStatus (*c).text == "sending"; }));

    // The other program lets go: the window takes the port by itself, with no click,
    // says so, and bridges.
    holder.reset();
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "listening on 8888"; }));
    EXPECT_EQ (Access::engine (*c).getStatus().osc, EngineStatus::OscInput::listening);

    expectASampleOnUdp8888ComesOutAsRoll();
}

TEST_F (MainComponentInputTest, ARestartWithOscSavedBridgesWithoutAClick)
{
    writeSettings ({ { "inputSource", "osc" } });
    auto c = makeComponent();

    EXPECT_TRUE (Access::oscButton (*c).getToggleState());
    EXPECT_FALSE (Access::serialButton (*c).getToggleState());
    EXPECT_FALSE (Access::refreshButton (*c).isVisible());
    ASSERT_EQ (Access::engine (*c).getStatus().osc, EngineStatus::OscInput::listening);

    expectASampleOnUdp8888ComesOutAsRoll();

    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text.endsWith (" Hz"); }));
}

TEST_F (MainComponentInputTest, ASerialPortIsResumedByNameWhenAnotherDeviceNowComesFirst)
{
    // Saved when the tracker was the first device; now another enumerates before it.
    PseudoTerminal tracker, newcomer;
    ASSERT_TRUE (tracker.isOpen() && newcomer.isOpen());
    ASSERT_TRUE (ports.link ("ttyUSB0", newcomer.devicePath()));
    ASSERT_TRUE (ports.link ("ttyUSB1", tracker.devicePath()));
    writeSettings ({ { "portListCB", "1" }, { "inputSource", "serial" },
                     { "serialPortName", juce::String (portPath ("ttyUSB1")) } });

    auto c = makeComponent();

    EXPECT_EQ (Access::portChoice (*c).getText(), juce::String (portPath ("ttyUSB1")));
    EXPECT_EQ (Access::connectButton (*c).getButtonText(), "Disconnect");
    EXPECT_FALSE (Access::portChoice (*c).isEnabled());
    EXPECT_TRUE (pumpUntil ([&] { return isLockedByAnother (tracker.devicePath()); }));
    EXPECT_FALSE (isLockedByAnother (newcomer.devicePath()));

    const auto roll = rollFrom (tracker);
    ASSERT_TRUE (roll.has_value());
    EXPECT_EQ (*roll, 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text.endsWith (" Hz"); }));

    // Kept by name from now on, whatever its place.
    c.reset();
    EXPECT_EQ (saved ("serialPortName"), juce::String (portPath ("ttyUSB1")));
    EXPECT_EQ (saved ("inputSource"), "serial");
}

TEST_F (MainComponentInputTest, ThePortBoxNamesDevicesAndTheSettingsKeepTheirStableName)
{
    PseudoTerminal tracker;
    ASSERT_TRUE (tracker.isOpen());
    ASSERT_TRUE (juce::File (portPath ("serial/by-id")).createDirectory());
    ASSERT_TRUE (ports.link ("ttyACM0", tracker.devicePath()));
    ASSERT_TRUE (ports.link ("serial/by-id/usb-Arduino_LLC_Arduino_Leonardo-if00", "../../ttyACM0"));
    const juce::String stableName (portPath ("serial/by-id/usb-Arduino_LLC_Arduino_Leonardo-if00"));

    // A file from before the stable names holds the kernel's: its port is found and
    // shown, and from now on kept by its stable name.
    writeSettings ({ { "inputSource", "serial" }, { "serialPortName", juce::String (portPath ("ttyACM0")) } });
    auto c = makeComponent();

    ASSERT_EQ (Access::portChoice (*c).getNumItems(), 1);
    EXPECT_EQ (Access::portChoice (*c).getItemText (0), "Arduino Leonardo (ttyACM0)");
    EXPECT_EQ (Access::portChoice (*c).getText(), "Arduino Leonardo (ttyACM0)");
    EXPECT_EQ (Access::config (*c).serialPortName, stableName);
    ASSERT_TRUE (rollFrom (tracker).has_value());
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text.endsWith (" Hz"); }));

    c.reset();
    EXPECT_EQ (saved ("serialPortName"), stableName);

    // Unplugged, the box still names it, by the device's name.
    ::unlink (stableName.toRawUTF8());
    ::unlink (portPath ("ttyACM0").c_str());
    c = makeComponent();
    EXPECT_EQ (Access::portChoice (*c).getText(), "Arduino Leonardo");
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "waiting for Arduino Leonardo"; }));

    // Plugged in again under another kernel name: opened without a click.
    ASSERT_TRUE (ports.link ("ttyACM3", tracker.devicePath()));
    ASSERT_TRUE (ports.link ("serial/by-id/usb-Arduino_LLC_Arduino_Leonardo-if00", "../../ttyACM3"));
    ASSERT_TRUE (rollFrom (tracker).has_value());
}

TEST_F (MainComponentInputTest, AnAbsentPortIsWaitedForAndDisconnectEndsTheWait)
{
    writeSettings ({ { "inputSource", "serial" }, { "serialPortName", juce::String (portPath ("ttyACM0")) } });
    auto c = makeComponent();

    EXPECT_EQ (Access::connectButton (*c).getButtonText(), "Disconnect");
    EXPECT_EQ (Access::portChoice (*c).getText(), juce::String (portPath ("ttyACM0")));
    ASSERT_TRUE (pumpUntil ([&]
    {
        return Access::shownInputStatus (*c).text == "waiting for ttyACM0";
    }));

    // Plugged in: opened without a click.
    PseudoTerminal tracker;
    ASSERT_TRUE (ports.link ("ttyACM0", tracker.devicePath()));
    ASSERT_TRUE (rollFrom (tracker).has_value());

    // Unplugged: shown lost, the button still offers Disconnect, which ends it all.
    tracker.closeController();
    ::unlink (portPath ("ttyACM0").c_str());
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text.startsWith ("lost: waiting for "); }));
    EXPECT_EQ (Access::connectButton (*c).getButtonText(), "Disconnect");

    Access::click (Access::connectButton (*c));
    EXPECT_EQ (Access::connectButton (*c).getButtonText(), "Connect");
    EXPECT_FALSE (Access::engine (*c).isSerialEngaged());
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "no input"; }));

    // Connect asks for the port the box names, present or not; the refusal comes
    // from the engine's reader, and the button offers Connect again.
    Access::click (Access::connectButton (*c));
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "port not found"; }));
    EXPECT_EQ (Access::connectButton (*c).getButtonText(), "Connect");

    c.reset();
    EXPECT_EQ (saved ("inputSource"), "none");
}

TEST_F (MainComponentInputTest, APortThatTakesLongToOpenSaysSoAndNeitherDisconnectNorClosingWaits)
{
    PseudoTerminal tracker;
    ASSERT_TRUE (tracker.isOpen());
    ASSERT_TRUE (ports.link ("ttyUSB0", tracker.devicePath()));
    writeSettings ({ { "inputSource", "serial" }, { "serialPortName", juce::String (portPath ("ttyUSB0")) } });

    // A Bluetooth port whose headset is off: every open is held until the checks
    // below are done, so an open that has ended before then was waited for.
    TestSupport::HeldOpens opens;

    // Resumed at start: the window comes up, and its display timer tells of the open.
    auto c = makeComponent();
    EXPECT_EQ (Access::connectButton (*c).getButtonText(), "Disconnect");
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "opening ttyUSB0"; }));
    EXPECT_EQ (opens.ended(), 0) << "the display waited for the open";

    Access::click (Access::connectButton (*c));
    EXPECT_EQ (opens.ended(), 0) << "Disconnect waited for the open";
    EXPECT_EQ (Access::connectButton (*c).getButtonText(), "Connect");
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "no input"; }));

    // Connect again, and close the window while that open is under way.
    Access::portChoice (*c).setSelectedItemIndex (0, juce::sendNotificationSync);
    Access::click (Access::connectButton (*c));
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "opening ttyUSB0"; }));
    c.reset();
    EXPECT_EQ (opens.ended(), 0) << "closing the window waited for the open";
    EXPECT_EQ (opens.begun(), 2);

    // Released, both opens end on their own, and leave the port to others.
    opens.release();
    ASSERT_TRUE (pumpUntil ([&] { return opens.ended() == 2; }, 30000));
    EXPECT_TRUE (pumpUntil ([&] { return ! isLockedByAnother (tracker.devicePath()); }));
}

TEST_F (MainComponentInputTest, TheInputChoiceIsSavedAsItChanges)
{
    PseudoTerminal tracker;
    ASSERT_TRUE (ports.link ("ttyUSB0", tracker.devicePath()));
    writeSettings ({});
    auto c = makeComponent();
    EXPECT_EQ (Access::config (*c).inputSource, "none");

    const auto click = [&] (juce::Button& b) { Access::click (b); };

    click (Access::oscButton (*c));
    EXPECT_EQ (Access::config (*c).inputSource, "osc");
    ASSERT_TRUE (pumpUntil ([&] { return saved ("inputSource") == "osc"; }));

    click (Access::serialButton (*c));
    EXPECT_EQ (Access::config (*c).inputSource, "none");

    // Choosing a port keeps its name; connecting makes it the input.
    Access::portChoice (*c).setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (Access::config (*c).serialPortName, juce::String (portPath ("ttyUSB0")));
    click (Access::connectButton (*c));
    EXPECT_EQ (Access::connectButton (*c).getButtonText(), "Disconnect");
    EXPECT_EQ (Access::config (*c).inputSource, "serial");

    click (Access::connectButton (*c));
    EXPECT_EQ (Access::config (*c).inputSource, "none");
    EXPECT_EQ (Access::config (*c).serialPortName, juce::String (portPath ("ttyUSB0")));

    // A refused Connect is shown in the title bar and changes nothing else.
    const int holder = ::open (tracker.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE (holder, 0);
    ASSERT_EQ (::flock (holder, LOCK_EX | LOCK_NB), 0);
    click (Access::connectButton (*c));
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "refused: in use by another program"; }));
    EXPECT_EQ (Access::connectButton (*c).getButtonText(), "Connect");
    EXPECT_EQ (Access::config (*c).inputSource, "none");
    EXPECT_TRUE (openMessageBoxes().empty());
    ::close (holder);
}

namespace
{
/** A system resolver that takes five seconds or more: it answers only when released. */
struct HeldResolver
{
    juce::WaitableEvent release { true };
    std::atomic<bool> running { false };
};
} // namespace

TEST_F (MainComponentInputTest, TheOutputBarSaysNotSentWithTheSystemsReasonUntilTheSocketOpens)
{
    writeSettings ({});
    auto c = makeComponent();
    closeMessageBoxes();
    auto& engine = Access::engine (*c);

    // A system out of sockets, until it is not.
    auto refusing = std::make_shared<std::atomic<bool>> (true);
    engine.setSocketOpener ([refusing]
    {
        if (*refusing)
            return UdpSockets::OpenedSocket { nullptr, EMFILE };

        return UdpSockets::openSendingSocket();
    });

    // A new destination typed by the user needs a socket of its own.
    OscTestPeer other;
    Access::portNumber (*c).setText (juce::String (other.getPort()), juce::sendNotification);
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownOutputStatus (*c).text == "not sent: Too many open files"; }))
        << Access::shownOutputStatus (*c).text;
    EXPECT_EQ (Access::shownOutputStatus (*c).tone, StatusText::Tone::attention);

    *refusing = false;
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownOutputStatus (*c).text == "sending"; }));
    engine.processSample ({ 1.0, 0.0, 0.0, 0.0 });
    EXPECT_TRUE (other.receive().has_value());
}

TEST_F (MainComponentInputTest, ASlowHostLookupNeverStopsTheDisplay)
{
    writeSettings ({});
    auto c = makeComponent();
    closeMessageBoxes();
    auto& engine = Access::engine (*c);
    auto held = std::make_shared<HeldResolver>();
    engine.setHostLookUp ([held] (const juce::String&, int port)
    {
        held->running = true;
        held->release.wait();
        held->running = false;
        return UdpSockets::resolveNumeric ("127.0.0.1", port);
    });

    Access::ipAddress (*c).setText ("", juce::sendNotification);
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownOutputStatus (*c).text == "no host"; }));

    // Typed by the user: the configuration is applied and the call comes back while
    // the lookup is still running.
    Access::ipAddress (*c).setText ("studio-mac.local", juce::sendNotification);
    ASSERT_TRUE (pumpUntil ([&] { return held->running.load(); }));
    EXPECT_EQ (Access::ipAddress (*c).getText(), "studio-mac.local");

    // The display timer keeps ticking meanwhile: the title bar says so, and a sample
    // shows in the angle labels.
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownOutputStatus (*c).text == "looking up host"; }));
    const double h = std::sqrt (0.5);
    engine.processSample ({ h, h, 0.0, 0.0 });
    ASSERT_TRUE (pumpUntil ([&] { return Access::pitchLabel (*c).getText().startsWith ("90.0"); }));
    EXPECT_TRUE (held->running.load());

    held->release.signal();
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownOutputStatus (*c).text == "sending"; }));
}
