// The cost of one tracker sample with all five outputs on, against the floor: the
// same five datagrams, encoded beforehand, written with plain sendto. Then the same
// with four extra receivers (five destinations, 25 datagrams a sample) against
// those 25 datagrams written with plain sendto from five sockets. And each engine
// case again with every motion stage on (mounting, smoothing, drift pull, prediction
// 50 ms, a rate limit on every destination so high that no sample waits, so the same
// datagrams leave), against the same case with them all off.

#include "support/BenchSupport.h"
#include "engine/tracking/TrackingEngine.h"
#include "logic/input/DatagramDispatcher.h"
#include "logic/input/OpentrackParser.h"
#include "logic/input/SerialLineParser.h"
#include "logic/output/OscFormat.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// A loopback port nobody reads: both measurements end in the same full socket buffer.
juce::DatagramSocket& sink()
{
    static juce::DatagramSocket socket { false };
    static const bool bound = socket.bindToPort (0, "127.0.0.1");
    juce::ignoreUnused (bound);
    return socket;
}

const Quaternion sample { 0.9993, 0.0121, -0.0342, 0.0050 };

// Four receivers, each with every message on in a layout of its own.
std::vector<OutputSettings> receivers (int port)
{
    std::vector<OutputSettings> list;

    for (int i = 0; i < 4; ++i)
    {
        OutputSettings s;
        s.quatEnabled = true;
        s.quatAddress = "/receiver/" + juce::String (i) + "/quaternion";
        s.quatOrder = { (i + 0) % 4, (i + 1) % 4, (i + 2) % 4, (i + 3) % 4 };
        s.quatSigns = { 1, -1, 1, -1 };
        s.roll = { true, "/r", 0.0f, 1.0f };
        s.pitch = { true, "/p", 180.0f, -180.0f };
        s.yaw = { true, "/y", -1.0f, 1.0f };
        s.combinedEnabled = true;
        s.combinedAddress = "/rotation";
        s.combinedOrder = OscFormat::combinedOrders[(size_t) i].code;
        s.host = "127.0.0.1";
        s.port = port;
        list.push_back (s);
    }

    return list;
}

// Every stage on: a clip turned 45 degrees, medium smoothing, the drift pull, prediction
// 50 ms ahead, and a rate limit that lets every sample through at once.
constexpr double unreachedRate = 1.0e6;

void switchEveryStageOn (TrackingEngine& engine, OutputSettings& mainOutput)
{
    MotionSettings motion;
    motion.mounting = Orientation::aboutAxis (1, 45.0);
    motion.smoothingEnabled = true;
    motion.smoothing = OneEuroFilter::settingsFor (OneEuroFilter::Strength::medium);
    motion.drift.enabled = true;
    motion.predictionSeconds = 0.05;
    engine.setMotion (motion);
    mainOutput.maxRate = unreachedRate;
}

void processSample (benchmark::State& state, bool stagesOn)
{
    TrackingEngine engine;
    auto mainOutput = TestSupport::everyMessageTo (sink().getBoundPort());

    if (stagesOn)
        switchEveryStageOn (engine, mainOutput);

    engine.setOutputs (mainOutput, {});

    for (auto _ : state)
        engine.processSample (sample);
}

void processSampleFiveDestinations (benchmark::State& state, bool stagesOn)
{
    TrackingEngine engine;
    auto mainOutput = TestSupport::everyMessageTo (sink().getBoundPort());
    auto list = receivers (sink().getBoundPort());

    if (stagesOn)
    {
        switchEveryStageOn (engine, mainOutput);

        for (auto& receiver : list)
            receiver.maxRate = unreachedRate;
    }

    engine.setOutputs (mainOutput, list);

    for (auto _ : state)
        engine.processSample (sample);
}

// The arithmetic alone: every output off, nothing sent; with the stages on, what they
// cost by themselves.
void processSampleSilently (benchmark::State& state, bool stagesOn)
{
    TrackingEngine engine;
    OutputSettings mainOutput;

    if (stagesOn)
        switchEveryStageOn (engine, mainOutput);

    engine.setOutputs (mainOutput, {});

    for (auto _ : state)
        engine.processSample (sample);
}

// Reading what trackers send, before the sample is processed: a serial line of four
// numbers, one of three angles, and opentrack's UDP datagram.
void readSerialLine (benchmark::State& state, const std::string& line)
{
    const InputKey key;

    for (auto _ : state)
        benchmark::DoNotOptimize (TrackerParser::parseSerialLine (line, key));
}

void readOpentrackDatagram (benchmark::State& state)
{
    char datagram[TrackerParser::opentrackDatagramSize] {};
    const double pose[] { 0.0, 0.0, 0.0, 30.0, -10.0, 5.0 };
    std::memcpy (datagram, pose, sizeof (pose));   // little-endian machines, as opentrack's are

    for (auto _ : state)
        benchmark::DoNotOptimize (TrackerParser::readDatagram (datagram, sizeof (datagram), InputKey()));
}

// The datagrams the engine writes for the sample, caught on a second socket: the
// main output's five, and with receivers theirs after them, five a destination.
std::vector<juce::MemoryBlock> captureDatagrams (bool withReceivers)
{
    juce::DatagramSocket capture { false };
    capture.bindToPort (0, "127.0.0.1");

    TrackingEngine engine;
    const auto port = capture.getBoundPort();
    engine.setOutputs (TestSupport::everyMessageTo (port), withReceivers ? receivers (port) : std::vector<OutputSettings>());

    engine.processSample (sample);

    const size_t expected = withReceivers ? 25 : 5;
    std::vector<juce::MemoryBlock> datagrams;
    char buffer[512];

    while (datagrams.size() < expected && capture.waitUntilReady (true, 1000) > 0)
        datagrams.emplace_back (buffer, (size_t) capture.read (buffer, sizeof (buffer), false));

    return datagrams;
}

void plainSendto (benchmark::State& state, bool withReceivers)
{
    const auto datagrams = captureDatagrams (withReceivers);
    const auto destinations = withReceivers ? 5 : 1;

    if (datagrams.size() != (size_t) (5 * destinations))
    {
        state.SkipWithError ("could not capture the engine's datagrams");
        return;
    }

    // A socket a destination, as the engine has.
    std::vector<int> sockets;

    for (int i = 0; i < destinations; ++i)
        sockets.push_back (::socket (AF_INET, SOCK_DGRAM, 0));

    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons ((uint16_t) sink().getBoundPort());
    to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    for (auto _ : state)
        for (size_t i = 0; i < datagrams.size(); ++i)
            ::sendto (sockets[i / 5], datagrams[i].getData(), datagrams[i].getSize(), 0,
                      reinterpret_cast<const sockaddr*> (&to), sizeof (to));

    for (auto fd : sockets)
        ::close (fd);
}

constexpr auto engineName = "engine: one sample, five outputs";
constexpr auto floorName = "floor: five pre-encoded sendto";
constexpr auto engineFiveName = "engine: one sample, five destinations of five outputs";
constexpr auto floorFiveName = "floor: 25 pre-encoded sendto from five sockets";
constexpr auto stagesName = "engine: one sample, five outputs, every motion stage on";
constexpr auto stagesFiveName = "engine: one sample, five destinations of five outputs, every motion stage on";

BENCHMARK_CAPTURE (processSampleSilently, off, false)->Name ("engine: one sample, outputs off");
BENCHMARK_CAPTURE (processSampleSilently, on, true)->Name ("engine: one sample, outputs off, every motion stage on");
BENCHMARK_CAPTURE (readSerialLine, quaternion, std::string ("0.9993,0.0121,-0.0342,0.0050"))->Name ("input: a serial line of four numbers");
BENCHMARK_CAPTURE (readSerialLine, angles, std::string ("-40.5 10.25 5"))->Name ("input: a serial line of three angles");
BENCHMARK (readOpentrackDatagram)->Name ("input: an opentrack datagram");

// Repetitions, and the median of each, make the ratio usable on a busy machine.
BENCHMARK_CAPTURE (processSample, off, false)->Name (engineName)->MinTime (0.5)->Repetitions (7)->ReportAggregatesOnly (true);
BENCHMARK_CAPTURE (plainSendto, one, false)->Name (floorName)->MinTime (0.5)->Repetitions (7)->ReportAggregatesOnly (true);
BENCHMARK_CAPTURE (processSampleFiveDestinations, off, false)->Name (engineFiveName)->MinTime (0.5)->Repetitions (7)->ReportAggregatesOnly (true);
BENCHMARK_CAPTURE (plainSendto, five, true)->Name (floorFiveName)->MinTime (0.5)->Repetitions (7)->ReportAggregatesOnly (true);
BENCHMARK_CAPTURE (processSample, on, true)->Name (stagesName)->MinTime (0.5)->Repetitions (7)->ReportAggregatesOnly (true);
BENCHMARK_CAPTURE (processSampleFiveDestinations, on, true)->Name (stagesFiveName)->MinTime (0.5)->Repetitions (7)->ReportAggregatesOnly (true);

// Prints the ratio of each engine case's median to its floor's after the usual table,
// and of each case with every motion stage on to the same case with them off.
class RatioReporter  : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = { run.GetAdjustedRealTime(), run.GetAdjustedCPUTime() };

        ConsoleReporter::ReportRuns (runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();

        for (const auto& [engineCase, floorCase, floorWords] : { std::tuple { engineName, floorName, "floor" },
                                                                 std::tuple { engineFiveName, floorFiveName, "floor" },
                                                                 std::tuple { stagesName, engineName, "stages off" },
                                                                 std::tuple { stagesFiveName, engineFiveName, "stages off" } })
        {
            const auto engine = medians.find (engineCase);
            const auto floor = medians.find (floorCase);

            if (engine != medians.end() && floor != medians.end())
                std::printf ("%s / %s (medians): %.3f real time, %.3f CPU time\n", engineCase, floorWords,
                             engine->second.first / floor->second.first,
                             engine->second.second / floor->second.second);
        }
    }

private:
    std::map<std::string, std::pair<double, double>> medians;
};
}

int main (int argc, char** argv)
{
    // The engine's OSC receiver needs a message manager to exist.
    juce::ScopedJuceInitialiser_GUI juce;

    // The engine's cases and their floors take turns, repetition by repetition, so a
    // machine busy for a while slows both alike. Flags given on the command line
    // come after this one and win.
    std::vector<char*> arguments (argv, argv + argc);
    std::string interleave ("--benchmark_enable_random_interleaving=true");
    arguments.insert (arguments.begin() + 1, interleave.data());
    auto count = (int) arguments.size();

    benchmark::Initialize (&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
