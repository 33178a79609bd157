#include "engine/Bridge.h"
#include "engine/SerialPort.h"
#include "serial/PseudoTerminal.h"
#include "support/OscSink.h"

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

    class SerialInputTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (tracker.isOpen() && other.isOpen());
            serial::setPortScanDirectory (folder.path().c_str());

            bridge.setOscTarget ("127.0.0.1", sink.port());
            bridge.setQuaternionOutput (true, "/q", { 0, 1, 2, 3 }, { 1, 1, 1, 1 });
        }

        void TearDown() override
        {
            bridge.disconnectSerial();
            serial::setPortScanDirectory ("/dev");
        }

        // Lists the ports and connects to the one listed under this name.
        bool connectTo (const std::string& name)
        {
            bridge.portIndex = bridge.getPortNames().indexOf (juce::String (folder.path() + "/" + name));
            return bridge.connectSerial();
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
        Bridge bridge;
    };
}

TEST_F (SerialInputTest, ConnectWithoutAValidPortFailsAndDoesNotPoll)
{
    ASSERT_TRUE (folder.link ("ttyUSB0", tracker.devicePath()));
    ASSERT_EQ (bridge.getPortNames().size(), 1);

    for (int index : { -1, 1, 99 })
    {
        bridge.portIndex = index;
        EXPECT_FALSE (bridge.connectSerial()) << index;
    }

    // Nothing was opened and nothing polls.
    EXPECT_FALSE (isLockedByAnother (tracker.devicePath()));
    ASSERT_TRUE (tracker.write ("1,0,0,0\n"));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (sink.count(), 0u);

    bridge.disconnectSerial();   // harmless when not connected
}

TEST_F (SerialInputTest, ListPositionsAreTableIndices)
{
    ASSERT_TRUE (folder.link ("ttyUSB1", other.devicePath()));
    ASSERT_TRUE (folder.link ("ttyUSB0", tracker.devicePath()));

    const auto inFolder = [this] (const char* name) { return juce::String (folder.path() + "/" + name); };
    EXPECT_EQ (bridge.getPortNames(), juce::StringArray (inFolder ("ttyUSB0"), inFolder ("ttyUSB1")));

    // The first port is unplugged: it leaves the list, and position 0 now opens the other.
    ASSERT_EQ (::unlink ((folder.path() + "/ttyUSB0").c_str()), 0);
    EXPECT_EQ (bridge.getPortNames(), juce::StringArray (inFolder ("ttyUSB1")));

    bridge.portIndex = 0;
    ASSERT_TRUE (bridge.connectSerial());
    EXPECT_TRUE (isLockedByAnother (other.devicePath()));

    // Sent right after a line end, so the first poll knows the line is whole
    // whether or not it comes before the bytes.
    ASSERT_TRUE (other.write ("\n0,1,0,0\n"));
    ASSERT_TRUE (pumpUntil ([this] { return sink.count() == 1; }));
    EXPECT_EQ (sink.messages()[0].values, (std::vector<float> { 0, 1, 0, 0 }));

    bridge.disconnectSerial();
    EXPECT_FALSE (isLockedByAnother (other.devicePath()));

    // Listing while connected releases the port rather than losing track of it.
    ASSERT_TRUE (bridge.connectSerial());
    EXPECT_EQ (bridge.getPortNames().size(), 1);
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
    });

    const bool allArrived = pumpUntil ([this] { return sink.count() >= lineCount; }, 60);
    writer.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);   // anything extra would show now

    ASSERT_TRUE (allArrived) << sink.count() << " of " << lineCount;
    const auto received = sink.messages();
    ASSERT_EQ (received.size(), (std::size_t) lineCount);

    for (int i = 0; i < lineCount; ++i)
    {
        const auto& m = received[(std::size_t) i];
        const auto& q = expected[(std::size_t) i];
        ASSERT_EQ (m.address, "/q");
        ASSERT_EQ (m.values, (std::vector<float> { (float) q.w, (float) q.x, (float) q.y, (float) q.z }))
            << "line " << i << ": " << lines[(std::size_t) i];
    }
}

TEST_F (SerialInputTest, GarbageNeverStallsAndNeverSendsNotANumber)
{
    bridge.setRollOutput (true, "/roll", -1.0f, 1.0f);
    bridge.setPitchOutput (true, "/pitch", 0.0f, 360.0f);
    bridge.setYawOutput (true, "/yaw", 100.0f, -100.0f);
    bridge.setRpyOutput (true, "/rpy", "ypr");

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

    EXPECT_TRUE (std::isfinite (bridge.getRoll()) && std::isfinite (bridge.getPitch()) && std::isfinite (bridge.getYaw()));
}
