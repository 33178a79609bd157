// From the moment an unplugged tracker is back (its device node appears again) to
// the first sample it sends reaching the output. The tracker returns at a random
// moment after the loss was noticed, as a person replugging it would, and sends a
// line every 10 ms as a 100 Hz tracker does. The promise: well within a second.

#include "engine/tracking/TrackingEngine.h"
#include "engine/serial/SerialPort.h"
#include "serial/PseudoTerminal.h"
#include "support/OscSink.h"
#include "support/TestOutputs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unistd.h>

namespace
{
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Runs the message loop, the tracker writing a line every 10 ms, until the condition holds.
template <typename Condition>
bool pumpWhileSending (PseudoTerminal* tracker, Condition&& condition, double timeoutMs = 10000.0)
{
    const auto deadline = nowMs() + timeoutMs;

    while (! condition())
    {
        if (nowMs() > deadline)
            return false;

        if (tracker != nullptr)
            tracker->write ("0,0,0,1\n");

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

void trackerReturns (benchmark::State& state)
{
    TemporaryFolder folder;
    serial::setPortScanDirectory (folder.path().c_str());
    const auto path = folder.path() + "/ttyACM0";

    TestSupport::OscSink sink;
    TrackingEngine engine;
    engine.setOutputs (TestSupport::quaternionTo (sink.port()), {});

    auto tracker = std::make_unique<PseudoTerminal>();
    ::symlink (tracker->devicePath().c_str(), path.c_str());
    engine.connectSerial (juce::String (path), false);
    pumpWhileSending (nullptr, [&] { return engine.getStatus().serial == SerialReconnect::State::connected; });

    std::mt19937 random (12);
    std::uniform_real_distribution<double> replugAfterMs (0.0, 1000.0);
    double slowestMs = 0.0;

    for (auto _ : state)
    {
        // Unplugged, and noticed.
        tracker->closeController();
        ::unlink (path.c_str());
        pumpWhileSending (nullptr, [&] { return engine.getStatus().serial == SerialReconnect::State::lost; });

        const auto back = nowMs() + replugAfterMs (random);
        pumpWhileSending (nullptr, [&] { return nowMs() >= back; });

        // Back: a new device under the same name, already sending.
        tracker = std::make_unique<PseudoTerminal>();
        const auto before = sink.count();
        const auto start = nowMs();
        ::symlink (tracker->devicePath().c_str(), path.c_str());

        if (! pumpWhileSending (tracker.get(), [&] { return sink.count() > before; }))
        {
            state.SkipWithError ("the tracker was not bridged again");
            break;
        }

        const auto elapsedMs = nowMs() - start;
        slowestMs = std::max (slowestMs, elapsedMs);
        state.SetIterationTime (elapsedMs / 1000.0);
    }

    state.counters["slowest_ms"] = slowestMs;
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
