// How long a serial tracker's line takes to come out of the program, beside the
// floor. Two pseudo-terminals play two trackers: the program reads one, a bare relay
// in this process reads the other. A thread writes numbered lines at a steady rate to
// each, the floor's half a period after the program's, so both meet the same machine
// all through a run; a second thread times each line's quaternion message at one OSC
// sink that both write to. Two runs: one with the message thread free, one with the
// message thread held for 200 ms in the middle (as a modal box or a slow lookup would
// hold it); the lines counted as written while it was held are those written between
// the moment the hold began on the message thread and the moment it ended.
//
// Usage: serial_latency_bench [lines per run to each (1000)] [lines per second to each (200)]
// Linux only.

#include "support/BenchSupport.h"
#include "engine/tracking/TrackingEngine.h"
#include "engine/serial/SerialPort.h"
#include "support/PseudoTerminal.h"
#include "support/TestOutputs.h"

#include "logic/output/OscFloatMessage.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using BenchSupport::nowMs;
using BenchSupport::loadAverage;

// Line i carries z = i / 10000 beside w = 1, so its normalised message tells i.
constexpr double indexScale = 10000.0;

// Connects the listed port and waits for its open, which ends on the engine's reader.
bool connectAndOpen (TrackingEngine& engine)
{
    if (! engine.connectSerial())
        return false;

    for (const auto deadline = nowMs() + 5000.0; nowMs() < deadline; juce::Thread::sleep (1))
    {
        const auto state = engine.getStatus().serial;

        if (state != SerialReconnect::State::opening)
            return state == SerialReconnect::State::connected;
    }

    return false;
}

std::string lineFor (int index)
{
    char text[64];
    std::snprintf (text, sizeof (text), "1.0,0.0,0.0,%.4f\n", index / indexScale);
    return text;
}

/** Receives the quaternion messages and notes when the message of each line came. */
class Sink
{
public:
    explicit Sink (int lines)
        : arrivals ((size_t) lines, -1.0)
    {
        socket.bindToPort (0, "127.0.0.1");
        thread = std::thread ([this] { run(); });
    }

    ~Sink()
    {
        running = false;
        thread.join();
    }

    int port() const  { return socket.getBoundPort(); }

    std::vector<double> takeArrivals()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return arrivals;
    }

    int count() const  { return received.load(); }

private:
    void run()
    {
        const int fd = socket.getRawSocketHandle();
        char buffer[256];

        while (running)
        {
            pollfd wait { fd, POLLIN, 0 };

            if (::poll (&wait, 1, 50) <= 0)
                continue;

            const auto size = ::recv (fd, buffer, sizeof (buffer), 0);
            const auto at = nowMs();

            // "/q", ",ffff" and four floats.
            if (size != 28)
                continue;

            float f[4];

            for (int k = 0; k < 4; ++k)
            {
                uint32_t bits;
                std::memcpy (&bits, buffer + 12 + 4 * k, 4);
                bits = ntohl (bits);
                std::memcpy (&f[k], &bits, 4);
            }

            const auto index = (long) std::lround ((double) f[3] / (double) f[0] * indexScale);
            const std::lock_guard<std::mutex> lock (mutex);

            if (index >= 0 && index < (long) arrivals.size() && arrivals[(size_t) index] < 0.0)
            {
                arrivals[(size_t) index] = at;
                ++received;
            }
        }
    }

    juce::DatagramSocket socket { false };
    std::mutex mutex;   // the sink's thread and the main thread
    std::vector<double> arrivals;
    std::atomic<int> received { 0 };
    std::atomic<bool> running { true };
    std::thread thread;
};

/** The floor: a thread that reads its terminal as the engine's serial reader does
    (asleep in poll on the terminal and a wake-up pipe, then one read of up to
    serial::readBufferSize bytes), cuts lines, reads four numbers with strtof and
    writes the message with plain sendto. Nothing else. */
class BareSerialRelay
{
public:
    explicit BareSerialRelay (const std::string& devicePath)
        : fd (::open (devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)),
          out (::socket (AF_INET, SOCK_DGRAM, 0)),
          message (juce::OSCAddressPattern ("/q"), 4)
    {
        struct termios settings;
        ::tcgetattr (fd, &settings);
        ::cfmakeraw (&settings);
        ::tcsetattr (fd, TCSANOW, &settings);
        ::pipe (wake);
        thread = std::thread ([this] { run(); });
    }

    ~BareSerialRelay()
    {
        const char byte = 1;
        ::write (wake[1], &byte, 1);
        thread.join();

        for (const int f : { fd, out, wake[0], wake[1] })
            ::close (f);
    }

    void aimAt (int port)   { destinationPort = port; }

private:
    void run()
    {
        std::string pending;
        char buffer[serial::readBufferSize], datagram[64];

        for (;;)
        {
            pollfd waitFor[] { { fd, POLLIN, 0 }, { wake[0], POLLIN, 0 } };
            ::poll (waitFor, 2, -1);

            if (waitFor[1].revents != 0)
                return;

            const auto count = ::read (fd, buffer, sizeof (buffer));

            for (ssize_t i = 0; i < count; ++i)
            {
                if (buffer[i] != '\n')
                {
                    pending += buffer[i];
                    continue;
                }

                float v[4] {};
                char* p = pending.data();

                for (auto& value : v)
                {
                    value = std::strtof (p, &p);

                    if (*p == ',')
                        ++p;
                }

                Quaternion q { v[0], v[1], v[2], v[3] };
                pending.clear();

                if (! Orientation::normalise (q))
                    continue;

                const float values[] { (float) q.w, (float) q.x, (float) q.y, (float) q.z };
                message.write (values, datagram);

                sockaddr_in to {};
                to.sin_family = AF_INET;
                to.sin_port = htons ((uint16_t) destinationPort.load());
                to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
                ::sendto (out, datagram, message.getSize(), 0, reinterpret_cast<const sockaddr*> (&to), sizeof (to));
            }
        }
    }

    const int fd, out;
    int wake[2] { -1, -1 };
    const OscFloatMessage message;
    std::atomic<int> destinationPort { 0 };
    std::thread thread;
};

struct Latencies
{
    std::vector<double> all;          // every line that came out, sorted
    std::vector<double> duringBlock;  // the lines written while the message thread was held
    int lost = 0;
};

// The lines of one run: even indices the program's, odd the floor's.
struct RunResult
{
    Latencies program, floor;
    double heldMs = 0.0;   // how long the message thread was actually held
};

double percentile (const std::vector<double>& sorted, double p)
{
    return sorted.empty() ? 0.0 : sorted[std::min (sorted.size() - 1, (size_t) (p * (double) sorted.size()))];
}

// One run: 'lines' lines to each terminal at the given rate, the floor's half a period
// after the program's; blockMs > 0 holds the message thread that long from the
// program's middle line on.
RunResult run (const std::function<void (int)>& aimBoth, PseudoTerminal& programTracker, PseudoTerminal& floorTracker,
               int lines, double perSecond, int blockMs)
{
    Sink sink (2 * lines);
    aimBoth (sink.port());

    std::vector<double> written ((size_t) (2 * lines), 0.0);
    std::atomic<bool> done { false };

    // Set on the message thread when the hold begins and ends, read there after the run.
    double blockStart = -1.0, blockEnd = -1.0;

    std::thread writer ([&]
    {
        const auto period = 1000.0 / perSecond;
        const auto start = nowMs();

        for (int i = 0; i < 2 * lines; ++i)
        {
            const auto due = start + period * 0.5 * i;

            while (nowMs() < due)
                std::this_thread::sleep_for (std::chrono::microseconds (100));

            if (blockMs > 0 && i == 2 * (lines / 2))
            {
                juce::MessageManager::callAsync ([&blockStart, &blockEnd, blockMs]
                {
                    blockStart = nowMs();
                    juce::Thread::sleep (blockMs);
                    blockEnd = nowMs();
                });
            }

            const auto line = lineFor (i);
            written[(size_t) i] = nowMs();
            (i % 2 == 0 ? programTracker : floorTracker).write (line);
        }

        done = true;
    });

    // The message thread runs its loop, as the program's does.
    const auto deadline = nowMs() + 60000.0;

    while ((! done || sink.count() < 2 * lines) && nowMs() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    writer.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    RunResult result;
    result.heldMs = blockEnd >= 0.0 ? blockEnd - blockStart : 0.0;
    const auto arrivals = sink.takeArrivals();

    for (size_t i = 0; i < arrivals.size(); ++i)
    {
        auto& path = i % 2 == 0 ? result.program : result.floor;

        if (arrivals[i] < 0.0)
        {
            ++path.lost;
            continue;
        }

        const auto latency = arrivals[i] - written[i];
        path.all.push_back (latency);

        if (blockEnd >= 0.0 && written[i] >= blockStart && written[i] <= blockEnd)
            path.duringBlock.push_back (latency);
    }

    for (auto* path : { &result.program, &result.floor })
    {
        std::sort (path->all.begin(), path->all.end());
        std::sort (path->duringBlock.begin(), path->duringBlock.end());
    }

    return result;
}

void report (const char* name, const Latencies& r, bool held)
{
    std::printf ("  %-32s p50 %.3f ms  p99 %.3f ms  max %.3f ms  (%zu lines, %d lost)\n", name,
                 percentile (r.all, 0.5), percentile (r.all, 0.99),
                 r.all.empty() ? 0.0 : r.all.back(), r.all.size(), r.lost);

    if (held)
        std::printf ("  %-32s p50 %.3f ms  p99 %.3f ms  max %.3f ms  (%zu lines)\n", "  written while it was held:",
                     percentile (r.duringBlock, 0.5), percentile (r.duringBlock, 0.99),
                     r.duringBlock.empty() ? 0.0 : r.duringBlock.back(), r.duringBlock.size());
}

void report (const RunResult& r, bool held)
{
    report ("program:", r.program, held);
    report ("bare relay (the floor):", r.floor, held);
}
}

int main (int argc, char** argv)
{
    const int lines = argc > 1 ? std::atoi (argv[1]) : 1000;
    const double perSecond = argc > 2 ? std::atof (argv[2]) : 200.0;

    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("load average before: %s\n", loadAverage().c_str());

    PseudoTerminal tracker, floorTracker;
    TemporaryFolder folder;

    if (! tracker.isOpen() || ! floorTracker.isOpen() || ! folder.link ("ttyUSB0", tracker.devicePath()))
    {
        std::fprintf (stderr, "no pseudo-terminal\n");
        return 1;
    }

    serial::setPortScanDirectory (folder.path().c_str());

    TrackingEngine engine;
    engine.setOutputs (TestSupport::quaternionTo (0), {});   // nowhere yet: each run aims it at its own receiver
    engine.setPortIndex (engine.getPortNames().indexOf (juce::String (folder.path() + "/ttyUSB0")));

    if (! connectAndOpen (engine))
    {
        std::fprintf (stderr, "cannot open the pseudo-terminal\n");
        return 1;
    }

    {
        BareSerialRelay bare (floorTracker.devicePath());
        const auto aimBoth = [&engine, &bare] (int port)
        {
            engine.setOutputs (TestSupport::quaternionTo (port), {});
            bare.aimAt (port);
        };

        // A line end first: the input skips to the first one, as it does with a tracker
        // that is already sending when the port opens.
        tracker.write ("\n");
        floorTracker.write ("\n");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        std::printf ("%d lines a run to each of the program and the bare relay, %.0f lines a second each,\n"
                     "the bare relay's half a period after the program's\n", lines, perSecond);

        std::printf ("message thread free:\n");
        const auto free = run (aimBoth, tracker, floorTracker, lines, perSecond, 0);
        report (free, false);

        const auto held = run (aimBoth, tracker, floorTracker, lines, perSecond, 200);
        std::printf ("message thread held 200 ms (held %.1f ms):\n", held.heldMs);
        report (held, true);

        std::printf ("program p50 with the message thread free: %.3f ms (goal: at most 0.3 ms)\n",
                     percentile (free.program.all, 0.5));
    }

    engine.disconnectSerial();

    // How long a disconnect takes while the tracker streams at 1 kHz.
    std::atomic<bool> streaming { true };
    std::thread stream ([&]
    {
        while (streaming)
        {
            tracker.write (lineFor (1));
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    std::vector<double> closing;

    for (int i = 0; i < 50; ++i)
    {
        if (! connectAndOpen (engine))
            continue;

        juce::Thread::sleep (20);
        const auto start = nowMs();
        engine.disconnectSerial();
        closing.push_back (nowMs() - start);
    }

    streaming = false;
    stream.join();
    std::sort (closing.begin(), closing.end());
    std::printf ("disconnect while streaming:           p50 %.3f ms  max %.3f ms  (%zu times)\n",
                 percentile (closing, 0.5), closing.empty() ? 0.0 : closing.back(), closing.size());

    serial::setPortScanDirectory ("/dev");
    std::printf ("load average after: %s\n", loadAverage().c_str());
    return 0;
}
