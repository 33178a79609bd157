// How long a serial tracker's line takes to come out of the program: a
// pseudo-terminal plays the tracker, a thread writes numbered lines at a steady
// rate, and a second thread times each line's quaternion message at an OSC sink.
// Two runs: one with the message thread free, one with the message thread held
// for 200 ms in the middle (as a modal box or a slow lookup would hold it).
//
// Usage: serial_latency_bench [lines per run (1000)] [lines per second (200)]
// Linux only.

#include "support/BenchSupport.h"
#include "engine/tracking/TrackingEngine.h"
#include "engine/serial/SerialPort.h"
#include "serial/PseudoTerminal.h"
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

/** The floor: a thread that sleeps in poll on the terminal, cuts lines, reads four
    numbers with strtof and writes the message with plain sendto. Nothing else. */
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
        char buffer[128], datagram[64];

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

struct RunResult
{
    std::vector<double> latencies;        // every line that came out, sorted
    std::vector<double> duringBlock;      // the lines written while the message thread was held
    int lost = 0;
};

double percentile (const std::vector<double>& sorted, double p)
{
    return sorted.empty() ? 0.0 : sorted[std::min (sorted.size() - 1, (size_t) (p * (double) sorted.size()))];
}

// One run: lines at the given rate; blockMs > 0 holds the message thread that long
// from the middle line on.
RunResult run (const std::function<void (int)>& aimAt, PseudoTerminal& tracker, int lines, double perSecond, int blockMs)
{
    Sink sink (lines);
    aimAt (sink.port());

    std::vector<double> written ((size_t) lines, 0.0);
    std::atomic<bool> done { false };
    double blockStart = 0.0, blockEnd = 0.0;

    std::thread writer ([&]
    {
        const auto period = 1000.0 / perSecond;
        const auto start = nowMs();

        for (int i = 0; i < lines; ++i)
        {
            const auto due = start + period * i;

            while (nowMs() < due)
                std::this_thread::sleep_for (std::chrono::microseconds (100));

            if (blockMs > 0 && i == lines / 2)
            {
                blockStart = nowMs();
                juce::MessageManager::callAsync ([&blockEnd, blockMs]
                {
                    juce::Thread::sleep (blockMs);
                    blockEnd = nowMs();
                });
            }

            const auto line = lineFor (i);
            written[(size_t) i] = nowMs();
            tracker.write (line);
        }

        done = true;
    });

    // The message thread runs its loop, as the program's does.
    const auto deadline = nowMs() + 60000.0;

    while ((! done || sink.count() < lines) && nowMs() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    writer.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    RunResult result;
    const auto arrivals = sink.takeArrivals();

    for (size_t i = 0; i < arrivals.size(); ++i)
    {
        if (arrivals[i] < 0.0)
        {
            ++result.lost;
            continue;
        }

        const auto latency = arrivals[i] - written[i];
        result.latencies.push_back (latency);

        if (blockMs > 0 && written[i] >= blockStart && written[i] <= blockEnd)
            result.duringBlock.push_back (latency);
    }

    std::sort (result.latencies.begin(), result.latencies.end());
    std::sort (result.duringBlock.begin(), result.duringBlock.end());
    return result;
}

void report (const char* name, const RunResult& r)
{
    std::printf ("%-34s p50 %.3f ms  p99 %.3f ms  max %.3f ms  (%zu lines, %d lost)\n", name,
                 percentile (r.latencies, 0.5), percentile (r.latencies, 0.99),
                 r.latencies.empty() ? 0.0 : r.latencies.back(), r.latencies.size(), r.lost);

    if (! r.duringBlock.empty())
        std::printf ("%-34s p50 %.3f ms  p99 %.3f ms  max %.3f ms  (%zu lines)\n", "  written while it was held:",
                     percentile (r.duringBlock, 0.5), percentile (r.duringBlock, 0.99), r.duringBlock.back(),
                     r.duringBlock.size());
}
}

int main (int argc, char** argv)
{
    const int lines = argc > 1 ? std::atoi (argv[1]) : 1000;
    const double perSecond = argc > 2 ? std::atof (argv[2]) : 200.0;

    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("load average before: %s\n", loadAverage().c_str());

    PseudoTerminal tracker;
    TemporaryFolder folder;

    if (! tracker.isOpen() || ! folder.link ("ttyUSB0", tracker.devicePath()))
    {
        std::fprintf (stderr, "no pseudo-terminal\n");
        return 1;
    }

    serial::setPortScanDirectory (folder.path().c_str());

    TrackingEngine engine;
    const auto aimBridge = [&engine] (int port) { engine.setOutputs (TestSupport::quaternionTo (port), {}); };
    aimBridge (0);   // nowhere yet: each run aims it at its own receiver
    engine.portIndex = engine.getPortNames().indexOf (juce::String (folder.path() + "/ttyUSB0"));

    if (! connectAndOpen (engine))
    {
        std::fprintf (stderr, "cannot open the pseudo-terminal\n");
        return 1;
    }

    // A line end first: the input skips to the first one, as it does with a tracker
    // that is already sending when the port opens.
    tracker.write ("\n");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    std::printf ("%d lines a run at %.0f lines a second\n", lines, perSecond);
    report ("message thread free:", run (aimBridge, tracker, lines, perSecond, 0));
    report ("message thread held 200 ms:", run (aimBridge, tracker, lines, perSecond, 200));

    engine.disconnectSerial();

    // The same lines through the floor, on the same terminal, for the machine's own tail.
    {
        BareSerialRelay bare (tracker.devicePath());
        tracker.write ("\n");
        report ("bare relay (the floor):", run ([&bare] (int port) { bare.aimAt (port); }, tracker, lines, perSecond, 0));
    }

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
    std::printf ("disconnect while streaming:         p50 %.3f ms  max %.3f ms  (%zu times)\n",
                 percentile (closing, 0.5), closing.empty() ? 0.0 : closing.back(), closing.size());

    serial::setPortScanDirectory ("/dev");
    std::printf ("load average after: %s\n", loadAverage().c_str());
    return 0;
}
