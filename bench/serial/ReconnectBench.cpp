// From the moment an unplugged tracker is back (its device node appears again) to
// the first sample it sends reaching the output. The tracker returns at a random
// moment after the loss was noticed, as a person replugging it would, and sends a
// line every 10 ms as a 100 Hz tracker does. The promise: well within a second.
//
// The serial input needs no message loop, so none runs: this thread writes the
// tracker's lines on their ticks and sleeps in poll on the output's socket between
// them, and each reading ends when the first datagram is read there.

#include "engine/tracking/TrackingEngine.h"
#include "engine/network/UdpSockets.h"
#include "engine/serial/SerialPort.h"
#include "support/PseudoTerminal.h"
#include "support/TestOutputs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

constexpr double linePeriodMs = 10.0;

// Waits until the condition holds, looking every millisecond; false at the deadline.
template <typename Condition>
bool waitFor (Condition&& condition, double timeoutMs = 10000.0)
{
    for (const auto deadline = nowMs() + timeoutMs; ! condition(); juce::Thread::sleep (1))
        if (nowMs() > deadline)
            return false;

    return true;
}

/** The output's receiving end, read by the thread that times. */
class Sink
{
public:
    Sink()
    {
        UdpSockets::bindExclusively (socket, 0, "127.0.0.1");
    }

    int port() const  { return socket.getBoundPort(); }

    // Whatever came before a reading starts.
    void drain()
    {
        char buffer[512];

        while (::recv (socket.getRawSocketHandle(), buffer, sizeof (buffer), MSG_DONTWAIT) > 0)
        {
        }
    }

    /** Writes the tracker's line every linePeriodMs from 'start' on, and returns when
        the first datagram was read, or a negative time at the deadline. */
    double firstArrivalWhileSending (PseudoTerminal& tracker, double start, double timeoutMs = 10000.0)
    {
        const int fd = socket.getRawSocketHandle();
        auto nextLine = start;

        for (;;)
        {
            const auto now = nowMs();

            if (now > start + timeoutMs)
                return -1.0;

            if (now >= nextLine)
            {
                tracker.write ("0,0,0,1\n");
                nextLine += linePeriodMs;
                continue;
            }

            const auto waitNs = (long) ((nextLine - now) * 1.0e6);
            const timespec timeout { waitNs / 1000000000L, waitNs % 1000000000L };
            pollfd wait { fd, POLLIN, 0 };

            if (::ppoll (&wait, 1, &timeout, nullptr) > 0)
            {
                const auto at = nowMs();
                char buffer[512];

                if (::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT) > 0)
                    return at;
            }
        }
    }

private:
    juce::DatagramSocket socket { false };
};

double percentile (std::vector<double> values, double p)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[std::min (values.size() - 1, (size_t) (p * (double) values.size()))];
}

void trackerReturns (benchmark::State& state)
{
    TemporaryFolder folder;
    serial::setPortScanDirectory (folder.path().c_str());
    const auto path = folder.path() + "/ttyACM0";

    Sink sink;
    TrackingEngine engine;
    engine.setOutputs (TestSupport::quaternionTo (sink.port()), {});

    auto tracker = std::make_unique<PseudoTerminal>();
    ::symlink (tracker->devicePath().c_str(), path.c_str());
    engine.connectSerial (juce::String (path), false);

    if (! waitFor ([&] { return engine.getStatus().serial == SerialReconnect::State::connected; }))
        state.SkipWithError ("the tracker was never opened");

    std::mt19937 random (12);
    std::uniform_real_distribution<double> replugAfterMs (0.0, 1000.0);
    std::vector<double> readings;

    for (auto _ : state)
    {
        // Unplugged, and noticed.
        tracker->closeController();
        ::unlink (path.c_str());

        if (! waitFor ([&] { return engine.getStatus().serial == SerialReconnect::State::lost; }))
        {
            state.SkipWithError ("the unplugged tracker was never noticed");
            break;
        }

        juce::Thread::sleep ((int) std::lround (replugAfterMs (random)));
        sink.drain();

        // Back: a new device under the same name, already sending.
        tracker = std::make_unique<PseudoTerminal>();
        const auto start = nowMs();
        ::symlink (tracker->devicePath().c_str(), path.c_str());
        const auto arrived = sink.firstArrivalWhileSending (*tracker, start);

        if (arrived < 0.0)
        {
            state.SkipWithError ("the tracker was not bridged again");
            break;
        }

        readings.push_back (arrived - start);
        state.SetIterationTime (readings.back() / 1000.0);
    }

    state.counters["p50_ms"] = percentile (readings, 0.5);
    state.counters["slowest_ms"] = percentile (readings, 1.0);
    engine.disconnectSerial();
    serial::setPortScanDirectory ("/dev");
}

BENCHMARK (trackerReturns)->UseManualTime()->Iterations (20)->Unit (benchmark::kMillisecond);
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI messageLoop;

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
