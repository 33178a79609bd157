#include "engine/tracking/TrackingEngine.h"
#include "logic/orientation/Orientation.h"
#include "engine/serial/SerialPort.h"
#include "support/HeldOpens.h"
#include "support/OscSink.h"
#include "support/TestOutputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

using namespace TestSupport;

/*  The kernel32 serial layer against real devices: Wine presents the two ends
    of one pseudo-terminal pair as COM5 and COM6 (com-pair.sh makes the pair,
    scripts/test-windows registers the ports). The layer and the engine use
    COM5; the test plays the tracker on COM6 with plain kernel32 calls. Two
    more trackers stream on COM7 and COM150 (com-streams.sh), each its own
    sample, so a test can tell which device a port name opened.
*/
namespace
{
    constexpr const char* trackerPortName = "COM5";

    int findPort (const char* name)
    {
        const int count = serial::enumeratePorts();

        for (int i = 0; i < count; ++i)
            if (std::strcmp (serial::getPortName (i), name) == 0)
                return i;

        return -1;
    }

    /** The tracker's end of the line, opened as any Windows program would. */
    class TrackerEnd
    {
    public:
        TrackerEnd()
            : handle (CreateFileA ("\\\\.\\COM6", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr))
        {
        }

        ~TrackerEnd()
        {
            if (isOpen())
                CloseHandle (handle);
        }

        bool isOpen() const { return handle != INVALID_HANDLE_VALUE; }

        bool write (const char* data, std::size_t size)
        {
            while (size > 0)
            {
                DWORD written = 0;

                if (! WriteFile (handle, data, (DWORD) size, &written, nullptr))
                    return false;

                data += written;
                size -= written;
            }

            return true;
        }

        bool write (const std::string& text) { return write (text.data(), text.size()); }

    private:
        HANDLE handle;

        JUCE_DECLARE_NON_COPYABLE (TrackerEnd)
    };

    int portNumber (const std::string& name)
    {
        return std::atoi (name.c_str() + 3);
    }

    // The complete lines an open port reads, from its first line end on, until at
    // least 'count' of them came or the deadline passed.
    std::vector<std::string> readLines (int index, std::size_t count, int seconds = 10)
    {
        std::vector<std::string> lines;
        std::string pending;
        bool synced = false;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;

        while (lines.size() < count && juce::Time::getMillisecondCounter() < deadline)
        {
            char buffer[serial::readBufferSize];
            const int n = serial::readPort (index, buffer);

            for (int i = 0; i < n; ++i)
            {
                if (buffer[i] != '\n')
                {
                    pending += buffer[i];
                    continue;
                }

                if (synced)
                    lines.push_back (pending);

                synced = true;
                pending.clear();
            }

            if (n <= 0)
                Sleep (5);
        }

        return lines;
    }

    // Reads from an open port until 'size' bytes came or the deadline passed.
    std::string readUpTo (int index, std::size_t size, int seconds = 10)
    {
        std::string got;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;

        while (got.size() < size && juce::Time::getMillisecondCounter() < deadline)
        {
            char buffer[serial::readBufferSize];
            const int n = serial::readPort (index, buffer);
            EXPECT_GE (n, 0);
            EXPECT_LE (n, serial::readBufferSize);
            got.append (buffer, (std::size_t) std::max (n, 0));

            if (n == 0)
                Sleep (5);
        }

        return got;
    }
}

TEST (WineComPort, RegisteredPortsAreListedWithTheirComNamesAndPaths)
{
    const int count = serial::enumeratePorts();
    ASSERT_GE (count, 2);

    std::vector<std::string> names;

    for (int i = 0; i < count; ++i)
    {
        names.push_back (serial::getPortName (i));
        EXPECT_EQ (std::string (serial::getPortDevicePath (i)), "//./" + names.back());
    }

    EXPECT_NE (std::find (names.begin(), names.end(), "COM5"), names.end());
    EXPECT_NE (std::find (names.begin(), names.end(), "COM6"), names.end());
    EXPECT_EQ (serial::getPortName (count), nullptr);
    EXPECT_EQ (serial::getPortName (-1), nullptr);
}

TEST (WineComPort, OpensReadsWithoutWaitingAndReopens)
{
    const int index = findPort (trackerPortName);
    ASSERT_GE (index, 0);
    ASSERT_EQ (serial::openPort (index, 115200), 1);

    TrackerEnd tracker;
    ASSERT_TRUE (tracker.isOpen());

    // Nothing sent yet: the read comes back empty, and at once: the port's timeouts
    // are the ones with which, Windows says, a read returns the bytes already there
    // without waiting for any. That holds after a PortWaiter's wait too.
    const auto handle = static_cast<HANDLE> (serial::getPortHandle (index));
    ASSERT_NE (handle, nullptr);
    char buffer[serial::readBufferSize];

    const auto readsWithoutWaiting = [handle]
    {
        COMMTIMEOUTS timeouts {};
        return GetCommTimeouts (handle, &timeouts) && timeouts.ReadIntervalTimeout == MAXDWORD
            && timeouts.ReadTotalTimeoutMultiplier == 0 && timeouts.ReadTotalTimeoutConstant == 0;
    };

    EXPECT_EQ (serial::readPort (index, buffer), 0);
    EXPECT_TRUE (readsWithoutWaiting()) << "opened with a read that waits";

    {
        serial::PortWaiter waiter;
        ASSERT_TRUE (waiter.isValid());
        EXPECT_EQ (waiter.read (index, buffer, 1), 0);
    }

    EXPECT_EQ (serial::readPort (index, buffer), 0);
    EXPECT_TRUE (readsWithoutWaiting()) << "a read after a PortWaiter's still waits";

    // Share mode 0 asks for the port exclusively; Wine does not enforce that for
    // serial devices (Windows does), so it is not checked here.

    // More than one read's worth arrives whole and in order, at most 128 bytes a read.
    std::string sent;

    for (int i = 0; sent.size() < 1000; ++i)
        sent += std::to_string (i) + ",0.5,-0.25,0.125\r\n";

    ASSERT_TRUE (tracker.write (sent));
    EXPECT_EQ (readUpTo (index, sent.size()), sent);

    // Opening the open port again closes and reopens it; then it still reads.
    ASSERT_EQ (serial::openPort (index, 115200), 1);
    ASSERT_TRUE (tracker.write ("1,0,0,0\n"));
    EXPECT_EQ (readUpTo (index, 8), "1,0,0,0\n");

    // Closed: reads nothing, and data sent meanwhile waits for the next opening.
    serial::closePort (index);
    EXPECT_EQ (serial::readPort (index, buffer), 0);
}

TEST (WineComPort, OpeningRaisesDtrAndRtsAndTurnsEveryFlowControlOff)
{
    // The port is left as another program might: handshakes on, DTR down.
    {
        const HANDLE other = CreateFileA ("\\\\.\\COM5", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
        ASSERT_NE (other, INVALID_HANDLE_VALUE);

        DCB dcb {};
        dcb.DCBlength = sizeof (dcb);

        if (GetCommState (other, &dcb))
        {
            dcb.fDtrControl = DTR_CONTROL_DISABLE;
            dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
            dcb.fOutxCtsFlow = 1;
            dcb.fOutxDsrFlow = 1;
            dcb.fDsrSensitivity = 1;
            dcb.fInX = 1;
            dcb.fOutX = 1;
            SetCommState (other, &dcb);   // whatever the driver takes of it
        }

        CloseHandle (other);
    }

    const int index = findPort (trackerPortName);
    ASSERT_GE (index, 0);
    ASSERT_EQ (serial::openPort (index, 115200), 1) << serial::getLastError();

    const auto handle = static_cast<HANDLE> (serial::getPortHandle (index));
    ASSERT_NE (handle, nullptr);

    DCB dcb {};
    dcb.DCBlength = sizeof (dcb);
    ASSERT_TRUE (GetCommState (handle, &dcb));
    serial::closePort (index);
    EXPECT_EQ (serial::getPortHandle (index), nullptr);

    EXPECT_EQ ((int) dcb.fDtrControl, DTR_CONTROL_ENABLE);
    EXPECT_EQ ((int) dcb.fRtsControl, RTS_CONTROL_ENABLE);
    EXPECT_EQ ((int) dcb.fOutxCtsFlow, 0);
    EXPECT_EQ ((int) dcb.fOutxDsrFlow, 0);
    EXPECT_EQ ((int) dcb.fDsrSensitivity, 0);
    EXPECT_EQ ((int) dcb.fInX, 0);
    EXPECT_EQ ((int) dcb.fOutX, 0);
    EXPECT_EQ ((long) dcb.BaudRate, 115200L);
    EXPECT_EQ ((int) dcb.ByteSize, 8);
    EXPECT_EQ ((int) dcb.Parity, NOPARITY);
    EXPECT_EQ ((int) dcb.StopBits, ONESTOPBIT);
}

TEST (WineComPort, TrackerLinesBecomeExactlyOneSampleEach)
{
    OscSink sink;
    TrackingEngine engine;
    engine.setOutputs (TestSupport::quaternionTo (sink.port()), {});

    const auto names = engine.getPortNames();
    engine.setPortIndex (names.indexOf (trackerPortName));
    ASSERT_GE (engine.getPortIndex(), 0) << names.joinIntoString (" ");

    TrackerEnd tracker;
    ASSERT_TRUE (tracker.isOpen());
    ASSERT_TRUE (engine.connectSerial());

    // 300 lines at the tracker's 100 lines a second, in chunks that cut lines anywhere.
    constexpr int lineCount = 300;
    std::mt19937 random (20261215);
    std::uniform_real_distribution<float> component (-1.0f, 1.0f);
    std::vector<std::vector<float>> expected;
    std::string stream;

    for (int i = 0; i < lineCount; ++i)
    {
        char text[96];
        std::snprintf (text, sizeof (text), "%.4f,%.4f,%.4f,%.4f", component (random), component (random),
                       component (random), component (random));
        const auto fields = juce::StringArray::fromTokens (text, ",", "");
        Quaternion q { fields[0].getFloatValue(), fields[1].getFloatValue(), fields[2].getFloatValue(),
                       fields[3].getFloatValue() };
        Orientation::normalise (q);
        expected.push_back ({ (float) q.w, (float) q.x, (float) q.y, (float) q.z });
        stream += text;
        stream += (i % 2 == 0) ? "\r\n" : "\n";
    }

    // A stream already flowing at connect may start mid-line, so the engine skips
    // to the first line end it reads, or to a first poll that read nothing. On a
    // loaded machine that poll may come before or after the first bytes, so this
    // stream starts right after a line end, as a running tracker's does: no line is
    // lost either way, and once a line end was seen a pause never cuts a line.
    stream.insert (0, "\n");
    bool written = false;

    std::thread writer ([&]
    {
        std::mt19937 chunks (7);
        std::uniform_int_distribution<std::size_t> chunkSize (1, 90);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const double msPerByte = 1000.0 * lineCount / 100.0 / (double) stream.size();

        for (std::size_t offset = 0; offset < stream.size();)
        {
            const auto size = std::min (chunkSize (chunks), stream.size() - offset);

            if (! tracker.write (stream.data() + offset, size))
                return;

            offset += size;
            const auto due = start + msPerByte * (double) offset;
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (due > now)
                Sleep ((DWORD) (due - now));
        }

        written = true;
    });

    const bool allArrived = pumpUntil ([&] { return sink.count() >= (std::size_t) lineCount; }, 60000);
    writer.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);   // anything extra shows now
    engine.disconnectSerial();

    EXPECT_TRUE (written);
    ASSERT_TRUE (allArrived) << sink.count() << " of " << lineCount;
    const auto received = sink.messages();
    ASSERT_EQ (received.size(), (std::size_t) lineCount);

    for (int i = 0; i < lineCount; ++i)
        ASSERT_EQ (received[(std::size_t) i].values, expected[(std::size_t) i]) << "line " << i;
}

TEST (WineComPort, PortsPastNinetyNineAreListedInNumericOrderAndOpenTheirOwnDevice)
{
    const int count = serial::enumeratePorts();
    std::vector<std::string> names;
    std::string shown;

    for (int i = 0; i < count; ++i)
    {
        names.push_back (serial::getPortName (i));
        shown += names.back() + " ";
    }

    const auto listed = [&names] (const char* name) { return std::find (names.begin(), names.end(), name) != names.end(); };
    ASSERT_TRUE (listed ("COM7") && listed ("COM150")) << shown;

    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_LT (portNumber (names[i - 1]), portNumber (names[i])) << names[i - 1] << " before " << names[i];

    // Each name opens the device registered under it: COM150 is not COM150 modulo
    // anything, and COM7 is not COM150.
    const std::pair<const char*, const char*> streams[] { { "COM150", "0,0,0,1" }, { "COM7", "1,0,0,0" } };

    for (const auto& [name, line] : streams)
    {
        SCOPED_TRACE (name);
        const int index = findPort (name);
        ASSERT_GE (index, 0);
        EXPECT_EQ (std::string (serial::getPortDevicePath (index)), std::string ("//./") + name);
        ASSERT_EQ (serial::openPort (index, 115200), 1) << serial::getLastError();

        const auto lines = readLines (index, 20);
        serial::closePort (index);

        ASSERT_GE (lines.size(), 20u);

        for (const auto& got : lines)
            ASSERT_EQ (got, line);
    }
}

TEST (WineComPort, TheBridgeReadsATrackerOnComOneHundredFifty)
{
    OscSink sink;
    TrackingEngine engine;
    engine.setOutputs (TestSupport::quaternionTo (sink.port()), {});

    const auto names = engine.getPortNames();
    engine.setPortIndex (names.indexOf ("COM150"));
    ASSERT_GE (engine.getPortIndex(), 0) << names.joinIntoString (" ");
    ASSERT_TRUE (engine.connectSerial());

    const bool arrived = pumpUntil ([&] { return sink.count() >= 20; }, 30000);
    engine.disconnectSerial();

    ASSERT_TRUE (arrived) << sink.count();

    for (const auto& m : sink.messages())
        ASSERT_EQ (m.values, (std::vector<float> { 0.0f, 0.0f, 0.0f, 1.0f }));
}

TEST (WineComPort, AnOpenThatTakesLongHoldsNeitherTheMessageThreadNorDisconnect)
{
    OscSink sink;
    TrackingEngine engine;
    engine.setOutputs (TestSupport::quaternionTo (sink.port()), {});

    TrackerEnd tracker;
    ASSERT_TRUE (tracker.isOpen());

    // A Bluetooth port whose headset is off: every open is held until the checks
    // below are done, so an open that has ended before then was waited for.
    HeldOpens opens;

    // The window's display timer, counting its ticks.
    struct DisplayTimer : public juce::Timer
    {
        void timerCallback() override   { ++ticks; }
        int ticks = 0;
    } display;

    display.startTimer (50);

    ASSERT_TRUE (engine.connectSerial (trackerPortName, false));
    EXPECT_EQ (opens.ended(), 0) << "Connect waited for the open";
    EXPECT_EQ (StatusText::input (engine.getStatus()).text, "opening COM5");

    ASSERT_TRUE (pumpUntil ([&] { return opens.begun() == 1 && display.ticks >= 10; }, 30000));
    EXPECT_EQ (opens.ended(), 0) << "the display ticked only after the open had ended";

    engine.disconnectSerial();
    EXPECT_EQ (opens.ended(), 0) << "Disconnect waited for the open";
    EXPECT_EQ (engine.getStatus().serial, SerialReconnect::State::closed);

    // Released, the open ends on its own; the port it got is closed again and never read.
    opens.release();
    ASSERT_TRUE (pumpUntil ([&] { return opens.ended() == 1; }, 30000));

    EXPECT_FALSE (pumpUntil ([&]
    {
        tracker.write ("0,0,0,1\n");
        return sink.count() > 0;
    }, 1000));

    // The next Connect opens it and reads.
    ASSERT_TRUE (engine.connectSerial (trackerPortName, false));
    EXPECT_TRUE (pumpUntil ([&]
    {
        tracker.write ("0,0,0,1\n");
        return sink.count() > 0;
    }, 30000));
    engine.disconnectSerial();
}
