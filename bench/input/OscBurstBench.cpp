// The UDP input under a flood, against the floor. One sender writes bursts of
// "/bridge/quat" samples, in turn to the program (an engine with all five outputs
// on, listening on UDP 8888) and to a bare relay in this process: a thread that reads
// its socket as the engine's input does (a poll, then up to DatagramReceiver::batchSize
// datagrams with one recvmmsg), reads the four floats at their fixed place, does the
// same arithmetic and writes the same five datagrams with plain sendto. Both input
// sockets are made alike, so they hold the same number of datagrams before the kernel
// drops one. What each got through is counted where it ends: the samples whose
// quaternion message reached the sink. Each burst ends with a marked sample, sent
// once the input socket is empty; the round is over when the mark is at the sink, so
// nothing of the burst is still on its way. Then the latency of single samples
// through each, in turn, from the sendto to the first output datagram's arrival.
//
// Usage: osc_burst_bench [samples per burst (20000)] [rounds (9)] [samples a second (100000; 0: unpaced)]
// Paced by default: a sender left to itself runs at a different speed every round on
// a shared machine, and how many samples get through depends on that speed.
// Linux only. Holds the machine-wide lock on UDP 8888 that the tests take.

#include "BurstSinkAndRelay.h"
#include "support/BenchSupport.h"
#include "engine/tracking/TrackingEngine.h"
#include "logic/output/OscFloatMessage.h"
#include "engine/network/DatagramReceiver.h"
#include "engine/network/TrackerPort.h"
#include "engine/network/UdpSockets.h"
#include "logic/input/TrackerAddresses.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace OscBurst;

namespace
{
struct Round
{
    int through = 0;               // samples whose quaternion message reached the sink
    long missingOutputs = 0;       // other outputs short of four for each of them
    unsigned long inputDrops = 0;  // what the input socket dropped, as the kernel counts
    unsigned long sinkDrops = 0;   // what the sink dropped: the round counts low by up to this
    double sentPerSecond = 0.0;
};

// Waits until the input socket on this port is empty; false at the deadline.
bool waitUntilEmpty (int port)
{
    for (const auto deadline = nowMs() + 10000.0; nowMs() < deadline; juce::Thread::sleep (1))
        if (readCounters (port).rxQueue == 0)
            return true;

    return false;
}

// One burst to the receiver on this port, counted at the sink. False when the round
// could not be closed: its input never emptied, or its mark never came.
bool burstThrough (int senderFd, int port, Sink& sink, const std::vector<std::vector<char>>& samples,
                   const std::vector<char>& mark, double perSecond, Round& round)
{
    const auto inputBefore = readCounters (port), sinkBefore = readCounters (sink.port());
    const auto quaternionsBefore = sink.quaternions(), othersBefore = sink.others();
    const auto marksBefore = sink.marks();

    const auto seconds = sendBurst (senderFd, port, samples, perSecond);

    // The mark only once it cannot be dropped: behind it, nothing of the burst is left.
    double markAt = 0.0;

    if (! waitUntilEmpty (port))
        return false;

    sendTo (senderFd, port, mark);

    if (! sink.waitForMark (marksBefore, 10000.0, markAt))
        return false;

    // The mark's other four outputs follow its quaternion, and they close the round.
    const auto othersDue = 4 * (sink.quaternions() - quaternionsBefore);

    for (const auto deadline = nowMs() + 1000.0; sink.others() - othersBefore < othersDue && nowMs() < deadline;)
        juce::Thread::sleep (1);

    const auto inputAfter = readCounters (port), sinkAfter = readCounters (sink.port());
    const auto quaternions = sink.quaternions() - quaternionsBefore - 1;   // less the mark

    round.through = (int) quaternions;
    round.missingOutputs = 4 * (quaternions + 1) - (sink.others() - othersBefore);
    round.inputDrops = inputAfter.drops - inputBefore.drops;
    round.sinkDrops = sinkAfter.drops - sinkBefore.drops;
    round.sentPerSecond = (double) samples.size() / seconds;
    return true;
}

// From a marked sample written to its quaternion message at the sink, one sample at
// a time, the program and the bare relay in turn so that both meet the same machine.
bool measureLatencies (int senderFd, const int (&ports)[2], Sink& sink, int count, std::vector<double> (&ms)[2])
{
    const auto mark = encode (markSample());

    for (int i = 0; i < 2 * count; ++i)
    {
        const auto which = (size_t) (i % 2);
        const auto seen = sink.marks();
        const auto othersBefore = sink.others();
        const auto start = nowMs();
        sendTo (senderFd, ports[which], mark);

        double at = 0.0;

        if (! sink.waitForMark (seen, 1000.0, at))
            return false;

        ms[which].push_back (at - start);

        // The other four outputs, then a pause, so each sample meets an idle receiver.
        for (const auto deadline = nowMs() + 100.0; sink.others() - othersBefore < 4 && nowMs() < deadline;)
            std::this_thread::yield();

        juce::Thread::sleep (1);
    }

    for (auto& m : ms)
        std::sort (m.begin(), m.end());

    return true;
}

double percentile (const std::vector<double>& sorted, double p)
{
    return sorted.empty() ? 0.0 : sorted[std::min (sorted.size() - 1, (size_t) (p * (double) sorted.size()))];
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Tests on other checkouts bind UDP 8888 too; they hold this lock while they do.
void holdPortLock()
{
    const int fd = ::open ("/tmp/vantorel-test-udp8888.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0666);

    if (fd >= 0)
        ::flock (fd, LOCK_EX);
}

void printRound (const char* name, const Round& r, int burst)
{
    std::printf ("  %-11s %6d of %d at the sink (sent at %6.0f/s; input dropped %lu", name, r.through, burst,
                 r.sentPerSecond, r.inputDrops);

    if (r.sinkDrops > 0)
        std::printf ("; SINK DROPPED %lu, this count is low", r.sinkDrops);

    if (r.missingOutputs != 0)
        std::printf ("; %ld other outputs missing", r.missingOutputs);

    std::printf (")\n");
}
}

int main (int argc, char** argv)
{
    const int burst = argc > 1 ? std::atoi (argv[1]) : 20000;
    const int rounds = argc > 2 ? std::atoi (argv[2]) : 9;
    const double perSecond = argc > 3 ? std::atof (argv[3]) : 100000.0;

    juce::ScopedJuceInitialiser_GUI juce;
    holdPortLock();

    std::printf ("load average before: %s\n", loadAverage().c_str());

    Sink sink;
    TrackingEngine engine;
    BenchSupport::configureAllMessages (engine, sink.port());

    if (! engine.startOscInput())
    {
        std::fprintf (stderr, "UDP 8888 is held by another program\n");
        return 1;
    }

    BareRelay bare (sink.port());
    const int senderFd = ::socket (AF_INET, SOCK_DGRAM, 0);
    const auto samples = makeSamples (burst);
    const auto mark = encode (markSample());

    std::vector<double> programCounts, bareCounts;
    unsigned long sinkDrops = 0;
    std::printf ("%d samples a burst, %d rounds, program and bare relay in turn (each round the other first), %s;\n"
                 "counted at the sink (receive buffer %d bytes)\n", burst, rounds,
                 perSecond > 0.0 ? (juce::String (perSecond, 0) + " samples a second").toRawUTF8() : "unpaced",
                 sink.bufferSize());

    // A first burst to each, not counted: neither meets cold caches in its round 1.
    for (const int port : { (int) TrackerAddresses::port, bare.port() })
    {
        Round warmUp;

        if (! burstThrough (senderFd, port, sink, samples, mark, perSecond, warmUp))
        {
            std::fprintf (stderr, "the warm-up burst's end never reached the sink\n");
            return 1;
        }
    }

    for (int r = 0; r < rounds; ++r)
    {
        Round program, floor;
        const bool programFirst = r % 2 == 0;
        bool closed = true;

        for (const bool programNow : { programFirst, ! programFirst })
            closed = closed && burstThrough (senderFd, programNow ? TrackerAddresses::port : bare.port(), sink,
                                             samples, mark, perSecond, programNow ? program : floor);

        if (! closed)
        {
            std::fprintf (stderr, "round %d: a burst's end never reached the sink\n", r + 1);
            return 1;
        }

        programCounts.push_back (program.through);
        bareCounts.push_back (floor.through);
        sinkDrops += program.sinkDrops + floor.sinkDrops;

        std::printf ("round %d: ratio %.3f\n", r + 1, floor.through > 0 ? (double) program.through / floor.through : 0.0);
        printRound ("program", program, burst);
        printRound ("bare relay", floor, burst);
    }

    const auto programMedian = median (programCounts), bareMedian = median (bareCounts);
    std::printf ("medians at the sink: program %.0f, bare relay %.0f, program / bare relay %.3f (goal: at least 0.9)%s\n",
                 programMedian, bareMedian, bareMedian > 0 ? programMedian / bareMedian : 0.0,
                 sinkDrops > 0 ? "; the sink dropped datagrams, see the rounds" : "");

    const int ports[] { TrackerAddresses::port, bare.port() };
    std::vector<double> latency[2];

    if (! measureLatencies (senderFd, ports, sink, 2000, latency))
    {
        std::fprintf (stderr, "a single sample never reached the sink\n");
        return 1;
    }

    std::printf ("latency to the quaternion message at the sink, ms: program p50 %.4f p99 %.4f; bare relay p50 %.4f p99 %.4f\n",
                 percentile (latency[0], 0.5), percentile (latency[0], 0.99),
                 percentile (latency[1], 0.5), percentile (latency[1], 0.99));

    std::printf ("load average after: %s\n", loadAverage().c_str());
    ::close (senderFd);
    engine.stopOscInput();
    return 0;
}
