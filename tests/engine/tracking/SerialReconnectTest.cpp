#include "SerialInputFixture.h"

// The engine's serial input losing its port and opening it again: unplugged,
// not there yet, refused, silent, slow to open, and known by its stable name.

//==============================================================================
namespace
{
    using LinkState = SerialReconnect::State;

    class SerialReconnectTest : public SerialInputTest
    {
    protected:
        std::string pathOf (const std::string& name) const   { return folder.path() + "/" + name; }

        bool serialBecomes (LinkState state, int seconds = 20)
        {
            return pumpUntil ([&] { return engine.getStatus().serial == state; }, seconds * 1000);
        }

        // Writes lines until one comes out as a sample (the first may be cut by the
        // port's opening); false when none does.
        // The status as the window's timer sees it: after the tick's poll.
        EngineStatus polledStatus()
        {
            engine.poll();
            return engine.getStatus();
        }

        bool samplesFlowFrom (PseudoTerminal& device)
        {
            const auto before = sink.count();
            return pumpUntil ([&]
            {
                device.write ("0,0,0,1\n");
                return sink.count() > before;
            });
        }

        // The tracker unplugged: its end hangs up and its device node goes.
        void unplug (PseudoTerminal& device, const std::string& name)
        {
            device.closeController();
            ::unlink (pathOf (name).c_str());
        }
    };
}

TEST_F (SerialReconnectTest, AnUnpluggedTrackerIsLostThenReopenedByItsNameWhenItReturns)
{
    ASSERT_TRUE (folder.link ("ttyACM0", tracker.devicePath()));
    ASSERT_EQ (engine.getPortNames().indexOf (juce::String (pathOf ("ttyACM0"))), 0);
    ASSERT_TRUE (engine.connectSerial (juce::String (pathOf ("ttyACM0")), false));
    ASSERT_TRUE (serialBecomes (LinkState::connected));
    EXPECT_EQ (StatusText::input (engine.getStatus()).text, "connected");
    ASSERT_TRUE (samplesFlowFrom (tracker));

    unplug (tracker, "ttyACM0");
    ASSERT_TRUE (serialBecomes (LinkState::lost));

    const auto lost = engine.getStatus();
    EXPECT_EQ (lost.input, EngineStatus::Input::serial);
    EXPECT_EQ (StatusText::input (lost).text, "lost: waiting for ttyACM0");
    EXPECT_FALSE (lost.serialReason.isEmpty());
    EXPECT_TRUE (engine.isSerialEngaged());

    // Plugged in again, as a new device under the same name, with another device
    // now listed before it: found by name, opened without a click, and its samples flow.
    PseudoTerminal returned, firstNow;
    ASSERT_TRUE (returned.isOpen() && firstNow.isOpen());
    ASSERT_TRUE (folder.link ("ttyACM00", firstNow.devicePath()));
    ASSERT_TRUE (folder.link ("ttyACM0", returned.devicePath()));

    ASSERT_TRUE (serialBecomes (LinkState::connected));
    EXPECT_TRUE (isLockedByAnother (returned.devicePath()));
    EXPECT_FALSE (isLockedByAnother (firstNow.devicePath()));
    ASSERT_TRUE (samplesFlowFrom (returned));
    EXPECT_EQ (sink.messages().back().values, (std::vector<float> { 0, 0, 0, 1 }));

    // Lost once more and then Disconnect: the wait ends, so a return opens nothing.
    // Closed is the state from which no attempt is ever due (SerialReconnect's own
    // tests go through its retry times), and the engine says so when Disconnect returns.
    unplug (returned, "ttyACM0");
    ASSERT_TRUE (serialBecomes (LinkState::lost));
    engine.disconnectSerial();
    EXPECT_EQ (engine.getStatus().input, EngineStatus::Input::none);
    EXPECT_EQ (engine.getStatus().serial, LinkState::closed);
    EXPECT_FALSE (engine.isSerialEngaged());
}

TEST_F (SerialReconnectTest, AResumedPortThatIsNotThereYetIsWaitedFor)
{
    const juce::String name (pathOf ("ttyUSB1"));
    EXPECT_TRUE (engine.connectSerial (name, true));
    ASSERT_TRUE (serialBecomes (LinkState::waiting));

    const auto waiting = engine.getStatus();
    EXPECT_EQ (waiting.serial, LinkState::waiting);
    EXPECT_EQ (StatusText::input (waiting).text, "waiting for ttyUSB1");
    EXPECT_TRUE (engine.isSerialEngaged());

    ASSERT_TRUE (folder.link ("ttyUSB0", other.devicePath()));
    ASSERT_TRUE (folder.link ("ttyUSB1", tracker.devicePath()));
    ASSERT_TRUE (serialBecomes (LinkState::connected));
    EXPECT_TRUE (isLockedByAnother (tracker.devicePath()));
    EXPECT_FALSE (isLockedByAnother (other.devicePath()));
    EXPECT_TRUE (samplesFlowFrom (tracker));
}

TEST_F (SerialReconnectTest, AClickedConnectThatIsRefusedSaysWhyAndTriesNoMore)
{
    ASSERT_TRUE (folder.link ("ttyUSB0", tracker.devicePath()));
    const juce::String name (pathOf ("ttyUSB0"));

    // Another program has it.
    const int holder = ::open (tracker.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE (holder, 0);
    ASSERT_EQ (::flock (holder, LOCK_EX | LOCK_NB), 0);

    EXPECT_TRUE (engine.connectSerial (name, false));
    ASSERT_TRUE (serialBecomes (LinkState::refused));
    const auto refused = engine.getStatus();
    EXPECT_EQ (refused.serial, LinkState::refused);
    EXPECT_EQ (StatusText::input (refused).text, "refused: in use by another program");
    EXPECT_FALSE (engine.isSerialEngaged());

    // Refused and not engaged: a state from which no attempt is ever due
    // (SerialReconnect's own tests go through its retry times), so freeing the port
    // opens nothing.
    ::close (holder);
    EXPECT_EQ (engine.getStatus().serial, LinkState::refused);

    // No port chosen at all.
    EXPECT_FALSE (engine.connectSerial ({}, false));
    EXPECT_EQ (StatusText::input (engine.getStatus()).text, "refused: no port selected");
}

TEST_F (SerialReconnectTest, ASilentPortIsShownAndKeptOpen)
{
    ASSERT_TRUE (folder.link ("ttyUSB0", tracker.devicePath()));
    ASSERT_TRUE (engine.connectSerial (juce::String (pathOf ("ttyUSB0")), false));
    ASSERT_TRUE (samplesFlowFrom (tracker));

    // Malformed lines are counted, and are no sign of life.
    ASSERT_TRUE (tracker.write ("1,2\nabc,0,0,0\n"));
    ASSERT_TRUE (pumpUntil ([this] { return polledStatus().activity.malformedSinceStart == 2; }));

    ASSERT_TRUE (pumpUntil ([this] { return StatusText::input (polledStatus()).text.startsWith ("no data for "); }));
    EXPECT_EQ (engine.getStatus().serial, LinkState::connected);
    EXPECT_TRUE (isLockedByAnother (tracker.devicePath()));

    // Data again: the rate comes back, nothing was reopened.
    EXPECT_TRUE (samplesFlowFrom (tracker));
    EXPECT_TRUE (pumpUntil ([this] { return StatusText::input (polledStatus()).text.endsWith (" Hz"); }));
}

namespace
{
    // The window's display timer, counting its ticks.
    struct DisplayTimer : public juce::Timer
    {
        void timerCallback() override   { ++ticks; }

        int ticks = 0;
    };
}

TEST_F (SerialReconnectTest, AnOpenThatTakesLongHoldsNeitherTheMessageThreadNorDisconnectNorQuit)
{
    ASSERT_TRUE (folder.link ("ttyUSB0", tracker.devicePath()));
    const juce::String name (pathOf ("ttyUSB0"));

    // Every open is held until the checks below are done: an open that has ended
    // before then was waited for by whoever held the message thread meanwhile.
    TestSupport::HeldOpens opens;

    DisplayTimer display;
    display.startTimer (50);

    // Connect returns with the open still under way, and says so.
    ASSERT_TRUE (engine.connectSerial (name, false));
    EXPECT_EQ (opens.ended(), 0) << "Connect waited for the open";
    EXPECT_TRUE (engine.isSerialEngaged());
    EXPECT_EQ (StatusText::input (engine.getStatus()).text, "opening ttyUSB0");
    EXPECT_EQ (StatusText::inputLine (engine.getStatus()), "input: serial, opening " + name);

    // The display keeps ticking meanwhile.
    ASSERT_TRUE (pumpUntil ([&] { return opens.begun() == 1 && display.ticks >= 10; }));
    EXPECT_EQ (opens.ended(), 0) << "the display ticked only after the open had ended";
    EXPECT_EQ (engine.getStatus().serial, LinkState::opening);

    // Disconnect does not wait for it.
    engine.disconnectSerial();
    EXPECT_EQ (opens.ended(), 0) << "Disconnect waited for the open";
    EXPECT_EQ (engine.getStatus().serial, LinkState::closed);
    EXPECT_FALSE (engine.isSerialEngaged());

    // Nor does quitting: an engine destroyed while its open is under way.
    {
        TrackingEngine quitting;
        ASSERT_TRUE (quitting.connectSerial (name, true));
        ASSERT_TRUE (pumpUntil ([&] { return opens.begun() == 2; }));
    }

    EXPECT_EQ (opens.ended(), 0) << "quitting waited for the open";

    // Released, the opens end on their own, and what they got is closed again: the
    // next Connect gets the port, which no one else may hold open meanwhile (the lock
    // is exclusive). It keeps trying, since an open that has just ended may still be
    // closing. Nothing was read before it.
    opens.release();
    ASSERT_TRUE (pumpUntil ([&] { return opens.ended() == 2; }, 30000));
    EXPECT_EQ (engine.getStatus().serial, LinkState::closed);

    ASSERT_TRUE (engine.connectSerial (name, true));
    ASSERT_TRUE (serialBecomes (LinkState::connected)) << engine.getStatus().serialReason;
    EXPECT_EQ (sink.count(), 0u);
    EXPECT_TRUE (samplesFlowFrom (tracker));
}

TEST_F (SerialReconnectTest, AByIdNameOpensItsOwnDeviceWhateverKernelNameItGot)
{
    // Two boards under a device tree of the system's shape: kernel names, and udev's
    // stable links beside them.
    ASSERT_TRUE (juce::File (pathOf ("serial/by-id")).createDirectory());
    const std::string trackerLink = "serial/by-id/usb-Acme_Head_Tracker_0042A7-if00";
    const std::string otherLink = "serial/by-id/usb-Other_Board-if00";
    const juce::String trackerName (pathOf (trackerLink));

    const auto plug = [&] (const char* trackerKernelName, const char* otherKernelName)
    {
        for (const auto& name : { trackerLink, otherLink, std::string ("ttyACM0"), std::string ("ttyACM1") })
            ::unlink (pathOf (name).c_str());

        ASSERT_TRUE (folder.link (trackerKernelName, tracker.devicePath()));
        ASSERT_TRUE (folder.link (otherKernelName, other.devicePath()));
        ASSERT_TRUE (folder.link (trackerLink, std::string ("../../") + trackerKernelName));
        ASSERT_TRUE (folder.link (otherLink, std::string ("../../") + otherKernelName));
    };

    // Each run, the tracker got the other kernel name; its by-id name finds it.
    for (const auto& [trackerKernelName, otherKernelName] : { std::pair ("ttyACM0", "ttyACM1"), std::pair ("ttyACM1", "ttyACM0"),
                                                              std::pair ("ttyACM0", "ttyACM1") })
    {
        SCOPED_TRACE (trackerKernelName);
        plug (trackerKernelName, otherKernelName);

        const auto names = engine.getPortNames();
        const auto labels = engine.getPortLabels();
        const int listed = names.indexOf (trackerName);
        ASSERT_GE (listed, 0) << names.joinIntoString (", ");
        EXPECT_EQ (labels[listed], juce::String ("Acme Head Tracker (") + trackerKernelName + ")");
        EXPECT_EQ (labels[1 - listed], juce::String ("Other Board (") + otherKernelName + ")");
        EXPECT_EQ (engine.findListedPort (juce::String (pathOf (trackerKernelName))), listed);

        ASSERT_TRUE (engine.connectSerial (trackerName, false));
        ASSERT_TRUE (serialBecomes (LinkState::connected));
        EXPECT_TRUE (isLockedByAnother (tracker.devicePath()));
        EXPECT_FALSE (isLockedByAnother (other.devicePath()));
        EXPECT_TRUE (samplesFlowFrom (tracker));
        engine.disconnectSerial();
    }

    // A settings file from before holds the kernel name: it opens what has that name now.
    ASSERT_TRUE (engine.connectSerial (juce::String (pathOf ("ttyACM1")), false));
    ASSERT_TRUE (serialBecomes (LinkState::connected));
    EXPECT_TRUE (isLockedByAnother (other.devicePath()));
    EXPECT_FALSE (isLockedByAnother (tracker.devicePath()));
    EXPECT_TRUE (samplesFlowFrom (other));
}
