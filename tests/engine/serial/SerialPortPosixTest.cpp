#include "engine/serial/SerialPort.h"
#include "support/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace
{
    class SerialPortTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (first.isOpen() && second.isOpen());
            serial::setPortScanDirectory (folder.path().c_str());
        }

        void TearDown() override
        {
            for (int i = 0; i < serial::maxPorts; ++i)
                serial::closePort (i);

            serial::setPortScanDirectory ("/dev");
        }

        std::string inFolder (const std::string& name) const
        {
            return folder.path() + "/" + name;
        }

        // Reads until the wanted number of bytes arrived or 10 s passed.
        static std::string readAtLeast (int index, std::size_t wanted)
        {
            std::string got;
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;

            while (got.size() < wanted && juce::Time::getMillisecondCounter() < deadline)
            {
                char buffer[serial::readBufferSize];
                const int count = serial::readPort (index, buffer);
                EXPECT_GE (count, 0);
                EXPECT_LE (count, serial::readBufferSize);

                if (count > 0)
                    got.append (buffer, (std::size_t) count);
                else
                    juce::Thread::sleep (2);
            }

            return got;
        }

        TemporaryFolder folder;
        PseudoTerminal first, second;
    };
}

TEST_F (SerialPortTest, ListsSerialDevicesThroughLinksInNaturalOrder)
{
    ASSERT_TRUE (folder.link ("ttyACM10", first.devicePath()));
    ASSERT_TRUE (folder.link ("ttyACM2", second.devicePath()));
    ASSERT_TRUE (folder.link ("ttyUSB0", first.devicePath()));
    ASSERT_TRUE (folder.link ("ttyS7", first.devicePath()));          // no UART behind it
    ASSERT_TRUE (folder.link ("console", first.devicePath()));        // not a serial port name
    ASSERT_TRUE (folder.link ("ttyUSB1", inFolder ("missing")));      // unplugged: dangling link

    ASSERT_EQ (serial::enumeratePorts(), 3);

    const char* expected[] { "ttyACM2", "ttyACM10", "ttyUSB0" };

    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE (serial::getPortName (i), nullptr);
        EXPECT_EQ (std::string (serial::getPortName (i)), inFolder (expected[i]));
        EXPECT_EQ (std::string (serial::getPortDevicePath (i)), inFolder (expected[i]));
    }

    for (int index : { -1, 3, 64 })
    {
        EXPECT_EQ (serial::getPortName (index), nullptr);
        EXPECT_EQ (serial::getPortDevicePath (index), nullptr);
    }

    // The table follows the folder: a removed device leaves it.
    ASSERT_EQ (::unlink (inFolder ("ttyACM2").c_str()), 0);
    ASSERT_EQ (serial::enumeratePorts(), 2);
    EXPECT_EQ (std::string (serial::getPortName (0)), inFolder ("ttyACM10"));

    serial::setPortScanDirectory (inFolder ("nowhere").c_str());
    EXPECT_EQ (serial::enumeratePorts(), 0);
    EXPECT_EQ (serial::getPortName (0), nullptr);
}

TEST_F (SerialPortTest, OpensExclusivelyReadsWithoutWaitingAndCloses)
{
    ASSERT_TRUE (folder.link ("ttyUSB0", first.devicePath()));
    ASSERT_TRUE (folder.link ("ttyUSB1", first.devicePath()));   // the same device under a second name
    ASSERT_TRUE (folder.link ("ttyUSB2", second.devicePath()));
    ASSERT_EQ (serial::enumeratePorts(), 3);

    ASSERT_EQ (serial::openPort (0, 115200), 1);

    // Nobody else gets it: not through another name, not another program.
    EXPECT_EQ (serial::openPort (1, 115200), 0);
    {
        const int other = ::open (first.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);

        if (other < 0)
        {
            // The terminal's exclusive mode refuses the open, and nothing else does.
            EXPECT_EQ (errno, EBUSY) << std::strerror (errno);
        }
        else
        {
            // Only root passes the exclusive mode: it must still be set, and the lock holds.
            int exclusive = 0;
            EXPECT_EQ (::geteuid(), 0u) << "opened a terminal held in exclusive mode";
            EXPECT_EQ (::ioctl (other, TIOCGEXCL, &exclusive), 0) << std::strerror (errno);
            EXPECT_NE (exclusive, 0) << "the port is not in exclusive mode";
            EXPECT_NE (::flock (other, LOCK_EX | LOCK_NB), 0);
            ::close (other);
        }
    }

    char buffer[serial::readBufferSize];
    EXPECT_EQ (serial::readPort (0, buffer), 0);   // nothing waiting: 0, at once

    // Raw: bytes arrive as sent, line ends and control characters untouched.
    static const char raw[] = "0.9,0.1,\r\n\x03\x11\x13\x7f-0.2,0.3\n";
    const std::string sent (raw, sizeof (raw) - 1);
    ASSERT_TRUE (first.write (sent));
    EXPECT_EQ (readAtLeast (0, sent.size()), sent);
    EXPECT_EQ (serial::readPort (0, buffer), 0);

    // At most one buffer per read.
    const std::string burst (300, 'x');
    ASSERT_TRUE (first.write (burst));
    EXPECT_EQ (readAtLeast (0, burst.size()), burst);

    // Reopening an open index closes it first.
    EXPECT_EQ (serial::openPort (0, 115200), 1);

    // Two devices open at once, each read on its own.
    ASSERT_EQ (serial::openPort (2, 115200), 1);
    ASSERT_TRUE (second.write ("second"));
    EXPECT_EQ (readAtLeast (2, 6), "second");
    EXPECT_EQ (serial::readPort (0, buffer), 0);

    serial::closePort (0);
    ASSERT_TRUE (first.write ("after close"));
    EXPECT_EQ (serial::readPort (0, buffer), 0);

    // Closing released it.
    EXPECT_EQ (serial::openPort (1, 115200), 1);
    EXPECT_EQ (readAtLeast (1, 11), "after close");
}

TEST_F (SerialPortTest, InvalidIndicesAndSettingsFailQuietly)
{
    ASSERT_TRUE (folder.link ("ttyUSB0", first.devicePath()));
    ASSERT_EQ (serial::enumeratePorts(), 1);

    char buffer[serial::readBufferSize];

    for (int index : { -1, 1, 64, 1000 })
    {
        EXPECT_EQ (serial::openPort (index, 115200), 0);
        EXPECT_EQ (serial::readPort (index, buffer), 0);
        serial::closePort (index);
    }

    serial::closePort (0);   // not open: nothing happens
    EXPECT_EQ (serial::openPort (0, 12345), 0);   // a speed the line cannot take
    EXPECT_EQ (serial::openPort (0, 115200), 1);
}

TEST_F (SerialPortTest, EnumeratingReleasesOpenPorts)
{
    ASSERT_TRUE (folder.link ("ttyUSB0", first.devicePath()));
    ASSERT_EQ (serial::enumeratePorts(), 1);
    ASSERT_EQ (serial::openPort (0, 115200), 1);

    ASSERT_EQ (serial::enumeratePorts(), 1);

    const int other = ::open (first.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE (other, 0);
    EXPECT_EQ (::flock (other, LOCK_EX | LOCK_NB), 0);
    ::close (other);
}

TEST_F (SerialPortTest, AnUnpluggedDeviceIsReportedGoneWithTheSystemsWord)
{
    ASSERT_TRUE (folder.link ("ttyUSB0", first.devicePath()));
    ASSERT_EQ (serial::enumeratePorts(), 1);
    ASSERT_EQ (serial::openPort (0, 115200), 1);

    // Plugged in and quiet: nothing to read, and that is all.
    char buffer[serial::readBufferSize];
    EXPECT_EQ (serial::readPort (0, buffer), 0);

    // Bytes that came before the hang-up are still delivered; then the port is gone,
    // read after read, until it is closed.
    ASSERT_TRUE (first.write ("1,0,0,0\n"));
    EXPECT_EQ (readAtLeast (0, 8), "1,0,0,0\n");
    first.closeController();

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (serial::readPort (0, buffer), -1);

    EXPECT_STRNE (serial::getLastError(), "");

    serial::closePort (0);
    EXPECT_EQ (serial::readPort (0, buffer), 0);
}

TEST_F (SerialPortTest, ARefusedOpenSaysWhy)
{
    ASSERT_TRUE (folder.link ("ttyUSB0", first.devicePath()));
    ASSERT_TRUE (folder.link ("ttyUSB1", first.devicePath()));
    ASSERT_EQ (serial::enumeratePorts(), 2);
    ASSERT_EQ (serial::openPort (0, 115200), 1);

    // The same device under its other name: held by us already. Root passes
    // TIOCEXCL and meets the lock; anyone else meets TIOCEXCL.
    EXPECT_EQ (serial::openPort (1, 115200), 0);
    const std::string reason = serial::getLastError();
    EXPECT_TRUE (reason == "in use by another program" || reason == std::strerror (EBUSY)) << reason;

    // A device node that went away.
    serial::closePort (0);
    ASSERT_EQ (::unlink ((folder.path() + "/ttyUSB1").c_str()), 0);
    EXPECT_EQ (serial::openPort (1, 115200), 0);
    EXPECT_EQ (std::string (serial::getLastError()), std::strerror (ENOENT));
}

TEST_F (SerialPortTest, AWaiterSleepsUntilBytesComeAndOnceWokenWaitsNoMore)
{
    ASSERT_TRUE (folder.link ("ttyUSB0", first.devicePath()));
    ASSERT_EQ (serial::enumeratePorts(), 1);
    ASSERT_EQ (serial::openPort (0, 115200), 1);

    serial::PortWaiter waiter;
    ASSERT_TRUE (waiter.isValid());
    char buffer[serial::readBufferSize];

    // Nothing comes: the wait runs out empty.
    EXPECT_EQ (waiter.read (0, buffer, 20), 0);

    // Bytes from another thread end a wait without a time limit, and are what it reads.
    std::thread tracker ([this] { juce::Thread::sleep (20); first.write ("1,0,0,0\n"); });
    std::string got;

    while (got.size() < 8)
    {
        const int count = waiter.read (0, buffer, -1);
        ASSERT_GT (count, 0);
        got.append (buffer, (std::size_t) count);
    }

    tracker.join();
    EXPECT_EQ (got, "1,0,0,0\n");

    // A wake from another thread ends a wait without a time limit, and every later
    // wait returns at once, bytes waiting or not.
    std::thread stopper ([&waiter] { juce::Thread::sleep (20); waiter.wake(); });
    EXPECT_EQ (waiter.read (0, buffer, -1), 0);
    stopper.join();

    EXPECT_TRUE (waiter.isWoken());
    ASSERT_TRUE (first.write ("0,1,0,0\n"));
    EXPECT_EQ (waiter.read (0, buffer, -1), 0);
    EXPECT_FALSE (waiter.sleep (-1));

    // The bytes stay for the next reader; a hang-up ends a wait as the port's loss.
    serial::PortWaiter next;
    EXPECT_EQ (next.read (0, buffer, -1), 8);
    EXPECT_TRUE (next.sleep (1));
    first.closeController();
    EXPECT_EQ (next.read (0, buffer, -1), -1);
    EXPECT_STRNE (serial::getLastError(), "");
}
