#include "engine/serial/SerialReader.h"
#include "support/PseudoTerminal.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <memory>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The reader on its own, without an engine and without a message loop: what its
// owner is told, in what order, and that nothing comes once disconnect returns.

namespace
{
    const std::string openedEvent = "<opened>";

    class SerialReaderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (tracker.isOpen());
            serial::setPortScanDirectory (folder.path().c_str());
        }

        void TearDown() override
        {
            reader.disconnect();
            serial::setPortScanDirectory ("/dev");
        }

        std::string pathOf (const std::string& name) const   { return folder.path() + "/" + name; }

        std::vector<std::string> events() const
        {
            const std::lock_guard<std::mutex> lock (eventsLock);
            return received;
        }

        bool stateBecomes (SerialReconnect::State state)
        {
            return TestSupport::waitUntil ([&] { return reader.getStatus().state == state; }, 20000, 5);
        }

        // Writes a line until one comes through (the first may be cut by the opening).
        bool linesFlowFrom (PseudoTerminal& device)
        {
            return TestSupport::waitUntil ([&]
            {
                device.write ("probe\n");
                const auto all = events();
                return ! all.empty() && all.back() == "probe";
            }, 20000, 5);
        }

        void record (const std::string& event)
        {
            const std::lock_guard<std::mutex> lock (eventsLock);
            received.push_back (event);
        }

        TemporaryFolder folder;
        PseudoTerminal tracker;

        mutable std::mutex eventsLock;
        std::vector<std::string> received;

        SerialReader reader { { [this] (const std::string& line) { record (line); },
                                [this] { record (openedEvent); } } };
    };

    // Holds every device opening just before the system opens it, until the test lets
    // that many through: what the reader says meanwhile can be read without racing it.
    class OpenGate
    {
    public:
        OpenGate()
        {
            serial::setBeforeOpen ([state = state] (const char*)
            {
                std::unique_lock<std::mutex> lock (state->lock);
                const auto mine = ++state->arrived;
                state->changed.notify_all();
                state->changed.wait (lock, [&] { return state->allowed >= mine; });
            });
        }

        // Lets every opening through for good, held or to come: an open must not
        // outlast the test stuck here.
        ~OpenGate()
        {
            allow (INT_MAX);
            serial::setBeforeOpen ({});
        }

        // Waits until the count-th opening is held here.
        bool waitForOpening (int count)
        {
            std::unique_lock<std::mutex> lock (state->lock);
            return state->changed.wait_for (lock, std::chrono::seconds (20), [&] { return state->arrived >= count; });
        }

        // Lets the openings up to the count-th go on.
        void allow (int count)
        {
            const std::lock_guard<std::mutex> lock (state->lock);
            state->allowed = count;
            state->changed.notify_all();
        }

    private:
        struct State
        {
            std::mutex lock;   // the reader's thread and the test's
            std::condition_variable changed;
            int arrived = 0, allowed = 0;
        };

        std::shared_ptr<State> state = std::make_shared<State>();
    };
}

TEST_F (SerialReaderTest, EveryOpeningIsToldBeforeItsLinesAndNothingAfterDisconnect)
{
    ASSERT_TRUE (folder.link ("ttyACM0", tracker.devicePath()));
    ASSERT_EQ (reader.getPortNames().indexOf (juce::String (pathOf ("ttyACM0"))), 0);
    ASSERT_TRUE (reader.connect (juce::String (pathOf ("ttyACM0")), false));
    ASSERT_TRUE (linesFlowFrom (tracker));
    EXPECT_EQ (events().front(), openedEvent);

    // Each line whole, without its end, whichever end it had; a CR LF is one end.
    ASSERT_TRUE (tracker.write ("1,0,0,0\r\n0.5,0.5,0.5,0.5\rlast\n"));
    ASSERT_TRUE (TestSupport::waitUntil ([&] { return events().back() == "last"; }, 20000, 5));
    {
        const auto all = events();
        const std::vector<std::string> tail (all.end() - 3, all.end());
        EXPECT_EQ (tail, (std::vector<std::string> { "1,0,0,0", "0.5,0.5,0.5,0.5", "last" }));
    }

    // Unplugged and back under the same name: the reopening is told again, before
    // the returned device's lines.
    tracker.closeController();
    ::unlink (pathOf ("ttyACM0").c_str());
    ASSERT_TRUE (stateBecomes (SerialReconnect::State::lost));
    const auto beforeReturn = events().size();

    PseudoTerminal returned;
    ASSERT_TRUE (returned.isOpen());
    ASSERT_TRUE (folder.link ("ttyACM0", returned.devicePath()));
    ASSERT_TRUE (stateBecomes (SerialReconnect::State::connected));
    ASSERT_TRUE (linesFlowFrom (returned));
    {
        const auto all = events();
        ASSERT_GT (all.size(), beforeReturn);
        EXPECT_EQ (all[beforeReturn], openedEvent);
    }

    // Once disconnect returns the port is closed and the owner hears nothing more.
    reader.disconnect();
    const auto atDisconnect = events();
    EXPECT_EQ (reader.getStatus().state, SerialReconnect::State::closed);
    EXPECT_FALSE (reader.isEngaged());
    returned.write ("after\n");
    EXPECT_EQ (events(), atDisconnect);
}

TEST_F (SerialReaderTest, NothingToOpenIsRefusedWithItsReasonAndTellsTheOwnerNothing)
{
    struct Case { const char* name; juce::String portName; bool keepTrying; bool started; const char* reason; };

    const Case cases[] {
        { "no name", {}, true, false, "no port selected" },
        // Not listed: a click's connect is refused, a resumed port is waited for.
        { "absent, clicked", juce::String (pathOf ("ttyUSB9")), false, true, "" },
        { "absent, resumed", juce::String (pathOf ("ttyUSB9")), true, true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (reader.connect (c.portName, c.keepTrying), c.started);

        const auto expected = c.started && c.keepTrying ? SerialReconnect::State::waiting
                                                        : SerialReconnect::State::refused;
        ASSERT_TRUE (stateBecomes (expected));

        const auto status = reader.getStatus();
        EXPECT_EQ (status.portName, c.portName);
        EXPECT_EQ (status.reason, juce::String (c.reason));
        EXPECT_EQ (reader.isEngaged(), expected == SerialReconnect::State::waiting);

        reader.disconnect();
        EXPECT_TRUE (events().empty());
    }
}

TEST_F (SerialReaderTest, AReturnedPortIsOpeningWhileTheSystemOpensItAndARefusalGoesBackToLost)
{
    OpenGate gate;
    const juce::String name (pathOf ("ttyACM0"));
    const auto stateWhileHeld = [&] (int opening)
    {
        EXPECT_TRUE (gate.waitForOpening (opening));
        return reader.getStatus();
    };

    ASSERT_TRUE (folder.link ("ttyACM0", tracker.devicePath()));
    ASSERT_EQ (reader.getPortNames().indexOf (name), 0);
    ASSERT_TRUE (reader.connect (name, false));
    EXPECT_EQ (stateWhileHeld (1).state, SerialReconnect::State::opening);
    gate.allow (1);
    ASSERT_TRUE (stateBecomes (SerialReconnect::State::connected));

    tracker.closeController();
    ::unlink (name.toRawUTF8());
    ASSERT_TRUE (stateBecomes (SerialReconnect::State::lost));

    // Back, but another program holds it: opening while the system tries, then lost
    // again with the system's reason.
    PseudoTerminal returned;
    ASSERT_TRUE (returned.isOpen());
    const int holder = ::open (returned.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE (holder, 0);
    ASSERT_EQ (::flock (holder, LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE (folder.link ("ttyACM0", returned.devicePath()));

    const auto reopening = stateWhileHeld (2);
    EXPECT_EQ (reopening.state, SerialReconnect::State::opening);
    EXPECT_EQ (reopening.portName, name);
    gate.allow (2);

    // The next try of a port that refused stays lost while it runs: no flicker.
    const auto retried = stateWhileHeld (3);
    EXPECT_EQ (retried.state, SerialReconnect::State::lost);
    EXPECT_EQ (retried.reason, juce::String ("in use by another program"));

    ::close (holder);
    gate.allow (3);
    ASSERT_TRUE (stateBecomes (SerialReconnect::State::connected));
    ASSERT_TRUE (linesFlowFrom (returned));
}
