#include "engine/tracking/TrackingEngine.h"
#include "engine/serial/SerialPort.h"
#include "support/PseudoTerminal.h"
#include "support/HeldOpens.h"
#include "support/OscSink.h"
#include "support/TestOutputs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace TestSupport;

namespace
{
    Quaternion normalised (float w, float x, float y, float z)
    {
        Quaternion q { w, x, y, z };
        Orientation::normalise (q);
        return q;
    }

    // A line no test stream holds, written after one: once its sample has come, all
    // that the input made of the stream has come, and nothing may follow it.
    const std::string sentinelLine = "0.25,0.5,0.5,0.75\n";

    std::vector<float> sentinelValues()
    {
        const auto q = normalised (0.25f, 0.5f, 0.5f, 0.75f);
        return { (float) q.w, (float) q.x, (float) q.y, (float) q.z };
    }

    class SerialInputTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (tracker.isOpen() && other.isOpen());
            serial::setPortScanDirectory (folder.path().c_str());

            mainOutput = TestSupport::quaternionTo (sink.port());
            engine.setOutputs (mainOutput, {});
        }

        void TearDown() override
        {
            engine.disconnectSerial();
            serial::setBeforeOpen ({});
            serial::setPortScanDirectory ("/dev");
        }

        // True once the sink holds more than 'before' messages and the last is the
        // sentinel line's.
        bool sentinelCameAfter (std::size_t before) const
        {
            if (sink.count() <= before)
                return false;

            const auto all = sink.messages();
            return all.back().values == sentinelValues();
        }

        // Lists the ports and connects to the one listed under this name.
        bool connectTo (const std::string& name)
        {
            engine.setPortIndex (engine.getPortNames().indexOf (juce::String (folder.path() + "/" + name)));
            return engine.connectSerial();
        }

        static bool isLockedByAnother (const std::string& path)
        {
            const int fd = ::open (path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);

            if (fd < 0)
                return true;

            const bool locked = ::flock (fd, LOCK_EX | LOCK_NB) != 0;
            ::close (fd);
            return locked;
        }

        TemporaryFolder folder;
        PseudoTerminal tracker, other;
        OscSink sink;
        OutputSettings mainOutput;
        TrackingEngine engine;
    };
}

TEST_F (SerialInputTest, ConnectWithoutAValidPortFailsAndDoesNotPoll)
{
    ASSERT_TRUE (folder.link ("ttyUSB0", tracker.devicePath()));
    ASSERT_EQ (engine.getPortNames().size(), 1);

    for (int index : { -1, 1, 99 })
    {
        engine.setPortIndex (index);
        EXPECT_FALSE (engine.connectSerial()) << index;
    }

    // Nothing was opened and nothing polls: no reader was started, which the engine
    // tells by its serial input being closed and not engaged.
    EXPECT_FALSE (isLockedByAnother (tracker.devicePath()));
    EXPECT_FALSE (engine.isSerialEngaged());
    EXPECT_EQ (engine.getStatus().serial, SerialReconnect::State::closed);
    EXPECT_EQ (engine.getStatus().input, EngineStatus::Input::none);

    engine.disconnectSerial();   // harmless when not connected
}

TEST_F (SerialInputTest, ListPositionsAreTableIndices)
{
    ASSERT_TRUE (folder.link ("ttyUSB1", other.devicePath()));
    ASSERT_TRUE (folder.link ("ttyUSB0", tracker.devicePath()));

    const auto inFolder = [this] (const char* name) { return juce::String (folder.path() + "/" + name); };
    EXPECT_EQ (engine.getPortNames(), juce::StringArray (inFolder ("ttyUSB0"), inFolder ("ttyUSB1")));

    // The first port is unplugged: it leaves the list, and position 0 now opens the other.
    ASSERT_EQ (::unlink ((folder.path() + "/ttyUSB0").c_str()), 0);
    EXPECT_EQ (engine.getPortNames(), juce::StringArray (inFolder ("ttyUSB1")));

    engine.setPortIndex (0);
    ASSERT_TRUE (engine.connectSerial());
    EXPECT_TRUE (pumpUntil ([this] { return isLockedByAnother (other.devicePath()); }));

    // Sent right after a line end, so the first poll knows the line is whole
    // whether or not it comes before the bytes.
    ASSERT_TRUE (other.write ("\n0,1,0,0\n"));
    ASSERT_TRUE (pumpUntil ([this] { return sink.count() == 1; }));
    EXPECT_EQ (sink.messages()[0].values, (std::vector<float> { 0, 1, 0, 0 }));

    engine.disconnectSerial();
    EXPECT_FALSE (isLockedByAnother (other.devicePath()));

    // Listing while connected releases the port rather than losing track of it.
    ASSERT_TRUE (engine.connectSerial());
    ASSERT_TRUE (pumpUntil ([this] { return isLockedByAnother (other.devicePath()); }));
    EXPECT_EQ (engine.getPortNames().size(), 1);
    EXPECT_FALSE (isLockedByAnother (other.devicePath()));
}

TEST_F (SerialInputTest, TrackerEmulatorLinesArriveAsExactlyOneSampleEach)
{
    ASSERT_TRUE (folder.link ("ttyACM0", tracker.devicePath()));

    constexpr int lineCount = 500;
    std::mt19937 random (20261215);
    std::uniform_real_distribution<float> component (-1.0f, 1.0f);

    std::vector<std::string> lines;
    std::vector<Quaternion> expected;
    std::string stream;

    for (int i = 0; i < lineCount; ++i)
    {
        char text[96];
        const float w = component (random), x = component (random), y = component (random), z = component (random);
        std::snprintf (text, sizeof (text), "%.4f,%.4f,%.4f,%.4f", w, x, y, z);

        const juce::StringArray fields = juce::StringArray::fromTokens (text, ",", "");
        expected.push_back (normalised (fields[0].getFloatValue(), fields[1].getFloatValue(),
                                        fields[2].getFloatValue(), fields[3].getFloatValue()));
        stream += text;
        stream += (i % 3 == 0) ? "\r\n" : "\n";
        lines.push_back (text);
    }

    // The tracker is already sending when the port opens: the first bytes the
    // program reads are the tail of a line whose head went by unread. The tail
    // still holds four fields and must not become a sample; every line after it
    // must. Queued before connecting, so the first poll is sure to start there.
    const std::string tail = "23,0.0121,-0.0342,0.0050\r\n";
    const auto queuedBeforeOpen = stream.find ('\n', stream.size() / 100) + 5;   // ends inside a line
    ASSERT_TRUE (tracker.write (tail + stream.substr (0, queuedBeforeOpen)));
    ASSERT_TRUE (connectTo ("ttyACM0"));

    // The rest at 100 lines a second in randomly sized chunks.
    std::thread writer ([&]
    {
        std::mt19937 chunks (7);
        std::uniform_int_distribution<std::size_t> chunkSize (1, 90);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const double msPerByte = 1000.0 * lineCount / 100.0 / (double) stream.size();

        for (std::size_t offset = queuedBeforeOpen; offset < stream.size();)
        {
            const auto size = std::min (chunkSize (chunks), stream.size() - offset);

            if (! tracker.write (stream.data() + offset, size))
                return;

            offset += size;
            const auto due = start + msPerByte * (double) (offset - queuedBeforeOpen);
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (due > now)
                std::this_thread::sleep_for (std::chrono::microseconds ((long long) ((due - now) * 1000.0)));
        }

        tracker.write (sentinelLine);
    });

    // A sample too many shows before the sentinel's.
    const bool allArrived = pumpUntil ([this] { return sentinelCameAfter (lineCount); }, 60);
    writer.join();

    ASSERT_TRUE (allArrived) << sink.count() << " of " << lineCount << " and the sentinel";
    const auto received = sink.messages();
    ASSERT_EQ (received.size(), (std::size_t) lineCount + 1);

    for (int i = 0; i < lineCount; ++i)
    {
        const auto& m = received[(std::size_t) i];
        const auto& q = expected[(std::size_t) i];
        ASSERT_EQ (m.address, "/q");
        ASSERT_EQ (m.values, (std::vector<float> { (float) q.w, (float) q.x, (float) q.y, (float) q.z }))
            << "line " << i << ": " << lines[(std::size_t) i];
    }
}

TEST_F (SerialInputTest, AThousandLinesASecondArriveEveryOneWhileTheMessageThreadSleeps)
{
    ASSERT_TRUE (folder.link ("ttyACM0", tracker.devicePath()));

    // Three seconds of a 1 kHz tracker, distinct samples, mixed line ends.
    constexpr int lineCount = 3000;
    std::mt19937 random (1000);
    std::uniform_real_distribution<float> component (-1.0f, 1.0f);
    std::vector<std::vector<float>> expected;
    std::string stream = "\n";

    for (int i = 0; i < lineCount; ++i)
    {
        char text[96];
        std::snprintf (text, sizeof (text), "%.4f,%.4f,%.4f,%.4f", component (random), component (random),
                       component (random), component (random));
        const auto fields = juce::StringArray::fromTokens (text, ",", "");
        const auto q = normalised (fields[0].getFloatValue(), fields[1].getFloatValue(), fields[2].getFloatValue(),
                                   fields[3].getFloatValue());
        expected.push_back ({ (float) q.w, (float) q.x, (float) q.y, (float) q.z });
        stream += text;
        stream += (i % 2 == 0) ? "\r\n" : "\n";
    }

    ASSERT_TRUE (connectTo ("ttyACM0"));

    std::thread writer ([&]
    {
        std::mt19937 chunks (9);
        std::uniform_int_distribution<std::size_t> chunkSize (1, 90);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const double msPerByte = 1000.0 * lineCount / 1000.0 / (double) stream.size();

        for (std::size_t offset = 0; offset < stream.size();)
        {
            const auto size = std::min (chunkSize (chunks), stream.size() - offset);

            if (! tracker.write (stream.data() + offset, size))
                return;

            offset += size;
            const auto due = start + msPerByte * (double) offset;
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (due > now)
                std::this_thread::sleep_for (std::chrono::microseconds ((long long) ((due - now) * 1000.0)));
        }

        tracker.write (sentinelLine);
    });

    // The message loop never runs here: the input needs none of it. A sample too many
    // shows before the sentinel's.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    while (! sentinelCameAfter (lineCount) && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    writer.join();

    const auto received = sink.messages();
    ASSERT_EQ (received.size(), (std::size_t) lineCount + 1);

    for (int i = 0; i < lineCount; ++i)
        ASSERT_EQ (received[(std::size_t) i].values, expected[(std::size_t) i]) << "line " << i;
}

TEST_F (SerialInputTest, DisconnectingWhileATrackerStreamsStopsTheInputAndReleasesThePort)
{
    ASSERT_TRUE (folder.link ("ttyUSB0", tracker.devicePath()));
    mainOutput.roll = { true, "/roll", -180.0f, 180.0f };
    engine.setOutputs (mainOutput, {});

    // A tracker turning steadily, as fast as the terminal takes its lines.
    std::atomic<bool> streaming { true };
    std::thread writer ([&]
    {
        for (int i = 0; streaming; ++i)
        {
            const auto q = Orientation::aboutAxis (1, (i % 360) - 180.0);
            char text[96];
            std::snprintf (text, sizeof (text), "%.5f,%.5f,%.5f,%.5f\n", q.w, q.x, q.y, q.z);

            if (! tracker.write (text))
                return;

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto before = sink.count();
        ASSERT_TRUE (connectTo ("ttyUSB0"));
        ASSERT_TRUE (pumpUntil ([&] { return sink.count() > before + 5; }));

        engine.disconnectSerial();

        // Closed when it returns, and nothing more is read: the angles stand still
        // while the tracker goes on turning.
        EXPECT_FALSE (isLockedByAnother (tracker.devicePath()));
        const auto roll = engine.getRoll();
        juce::Thread::sleep (round == 0 ? 100 : 5);
        EXPECT_EQ (engine.getRoll(), roll);
    }

    streaming = false;
    writer.join();
}

TEST_F (SerialInputTest, ASenderThatNeverEndsItsLinesIsReadByItsPauses)
{
    // The reader sleeps until bytes come; for such a sender it must also notice
    // when they stop, since only the pause ends each line.
    ASSERT_TRUE (folder.link ("ttyUSB0", tracker.devicePath()));
    ASSERT_TRUE (connectTo ("ttyUSB0"));

    // Bytes that come before the port has been quiet once may be a line's tail and
    // are dropped; the status says when the reader has found where lines begin.
    // Only then is the first line written, once.
    ASSERT_TRUE (pumpUntil ([this]
    {
        const auto status = engine.getStatus();
        return status.serial == SerialReconnect::State::connected && status.serialInStep;
    })) << "the reader never found where the tracker's lines begin";

    ASSERT_TRUE (tracker.write ("0,0,0,1"));
    ASSERT_TRUE (pumpUntil ([this] { return sink.count() > 0; })) << "the first line after the reader was in step was lost";
    ASSERT_EQ (sink.count(), 1u);

    const auto before = sink.count();
    const std::pair<const char*, std::vector<float>> lines[] {
        { "1,0,0,0", { 1, 0, 0, 0 } }, { "0 1 0 0", { 0, 1, 0, 0 } }, { "0;0;1;0", { 0, 0, 1, 0 } },
    };

    for (size_t i = 0; i < std::size (lines); ++i)
    {
        ASSERT_TRUE (tracker.write (lines[i].first));
        ASSERT_TRUE (pumpUntil ([&] { return sink.count() == before + i + 1; })) << lines[i].first;
        EXPECT_EQ (sink.messages().back().values, lines[i].second);
    }
}

TEST_F (SerialInputTest, GarbageNeverStallsAndNeverSendsNotANumber)
{
    mainOutput.roll = { true, "/roll", -1.0f, 1.0f };
    mainOutput.pitch = { true, "/pitch", 0.0f, 360.0f };
    mainOutput.yaw = { true, "/yaw", 100.0f, -100.0f };
    mainOutput.combinedEnabled = true;
    mainOutput.combinedAddress = "/rpy";
    mainOutput.combinedOrder = "ypr";
    engine.setOutputs (mainOutput, {});

    ASSERT_TRUE (folder.link ("ttyUSB0", tracker.devicePath()));
    ASSERT_TRUE (connectTo ("ttyUSB0"));

    std::mt19937 random (99);
    std::string garbage;

    // Random bytes, NULs among them.
    for (int i = 0; i < 40000; ++i)
        garbage += (char) (random() % 4 == 0 ? 0 : random() % 256);

    // Lines of plausible shape with hostile values, and fields run together.
    const std::string tokens[] { "nan", "-nan", "inf", "-inf", "0", "0.0", "-0", "1e39", "-1e39", "1e-45",
                                 "3.4e38", "\"", "\"1,2\"", "", "a", "0x1p3", "1", "-1", "0.5", "1,", ",",
                                 std::string ("\0", 1), std::string ("1\0", 2), "\t", " " };

    for (int i = 0; i < 5000; ++i)
    {
        const int fields = 1 + (int) (random() % 6);

        for (int f = 0; f < fields; ++f)
            garbage += tokens[random() % std::size (tokens)] + (f + 1 < fields ? "," : "");

        garbage += (random() % 2 == 0) ? "\n" : "\r\n";
    }

    // Very long lines, one ending in what looks like a sample.
    garbage += std::string (5000, ',') + "\n" + std::string (20000, '1') + ",0,0,0\n";
    garbage += std::string (30000, '9');

    // Then a sample no garbage line can produce, to know when all was read.
    garbage += "\n0.25,0.5,0.5,0.75\n";
    const auto marker = normalised (0.25f, 0.5f, 0.5f, 0.75f);
    const std::vector<float> markerValues { (float) marker.w, (float) marker.x, (float) marker.y, (float) marker.z };

    std::atomic<bool> done { false }, written { false };
    std::thread writer ([&]
    {
        written = tracker.write (garbage);
        done = true;
    });

    // The message thread keeps running through it all and reaches the marker.
    const bool finished = pumpUntil ([&]
    {
        if (! done)
            return false;

        const auto all = sink.messages();
        return all.size() >= 5 && all[all.size() - 5].values == markerValues;
    }, 120);

    writer.join();
    EXPECT_TRUE (written.load());
    EXPECT_TRUE (finished);

    const auto received = sink.messages();
    EXPECT_GT (received.size(), 5u);

    for (const auto& m : received)
        for (const float v : m.values)
            ASSERT_TRUE (std::isfinite (v)) << m.address;

    EXPECT_TRUE (std::isfinite (engine.getRoll()) && std::isfinite (engine.getPitch()) && std::isfinite (engine.getYaw()));
}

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
            return pumpUntil ([&] { return engine.getStatus().serial == state; }, seconds);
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
    ASSERT_TRUE (pumpUntil ([&] { return opens.ended() == 2; }, 30));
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
