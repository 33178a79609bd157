// The UDP input under a flood, against the floor. One sender writes bursts of
// "/bridge/quat" samples as fast as it can, in turn to the program (an engine with all
// five outputs on, listening on UDP 8888) and to a bare relay in this process: a
// thread that receives, reads the four floats at their fixed place, does the same
// arithmetic and writes the same five datagrams with plain sendto. Both sockets are
// made alike, so they hold the same number of datagrams before the kernel drops one.
// What each got through is the burst less what its socket dropped (the kernel's own
// count, /proc/net/udp). Then the latency of single samples through each, to the
// first output datagram.
//
// Usage: osc_burst_bench [samples per burst (20000)] [rounds (9)] [samples a second (100000; 0: unpaced)]
// Paced by default: a sender left to itself runs at a different speed every round on
// a shared machine, and how many samples get through depends on that speed.
// Linux only. Holds the machine-wide lock on UDP 8888 that the tests take.

#include "support/BenchSupport.h"
#include "engine/tracking/TrackingEngine.h"
#include "logic/output/OscFloatMessage.h"
#include "logic/output/OscFormat.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using BenchSupport::nowMs;
using BenchSupport::loadAverage;

// The drops and the receive queue of the UDP socket bound to this local port.
struct SocketCounters
{
    bool found = false;
    unsigned long rxQueue = 0, drops = 0;
};

SocketCounters readCounters (int port)
{
    std::ifstream file ("/proc/net/udp");
    std::string line;
    std::getline (file, line);   // the header

    char wanted[8];
    std::snprintf (wanted, sizeof (wanted), ":%04X", port);

    while (std::getline (file, line))
    {
        std::istringstream fields (line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;

        if (local.size() < 5 || local.compare (local.size() - 5, 5, wanted) != 0)
            continue;

        std::string word;
        std::vector<std::string> rest;

        while (fields >> word)
            rest.push_back (word);

        SocketCounters counters;
        counters.found = true;
        counters.rxQueue = std::stoul (queues.substr (queues.find (':') + 1), nullptr, 16);
        counters.drops = rest.empty() ? 0 : std::stoul (rest.back());
        return counters;
    }

    return {};
}

// The burst: samples that turn slowly, each its own datagram, encoded beforehand.
std::vector<std::vector<char>> makeSamples (int count)
{
    const OscFloatMessage message (juce::OSCAddressPattern (OscFormat::trackerAddress), 4);
    std::vector<std::vector<char>> samples;

    for (int i = 0; i < count; ++i)
    {
        const auto q = Orientation::aboutAxis (2, (i % 3600) * 0.1);
        const float values[] { (float) q.w, (float) q.x, (float) q.y, (float) q.z };
        std::vector<char> bytes (message.getSize());
        message.write (values, bytes.data());
        samples.push_back (std::move (bytes));
    }

    return samples;
}

sockaddr_in loopback (int port)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons ((uint16_t) port);
    to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    return to;
}

// Writes the whole burst, at perSecond or (0) as fast as one thread can; returns the
// seconds it took.
double sendBurst (int fd, int port, const std::vector<std::vector<char>>& samples, double perSecond)
{
    const auto to = loopback (port);
    const auto start = nowMs();

    for (size_t i = 0; i < samples.size(); ++i)
    {
        // Paced by the clock every few datagrams: a sleep would be far too coarse.
        if (perSecond > 0.0 && i % 8 == 0)
            while (nowMs() < start + 1000.0 * (double) i / perSecond)
            {
            }

        ::sendto (fd, samples[i].data(), samples[i].size(), 0, reinterpret_cast<const sockaddr*> (&to), sizeof (to));
    }

    return (nowMs() - start) / 1000.0;
}

// Waits until the receiver has taken every queued datagram, then a little longer
// for it to finish the last.
void waitUntilDrained (int port)
{
    const auto deadline = nowMs() + 10000.0;

    while (readCounters (port).rxQueue > 0 && nowMs() < deadline)
        juce::Thread::sleep (2);

    juce::Thread::sleep (50);
}

/** The floor: receive, read, compute, five sendto. Nothing else. */
class BareRelay
{
public:
    explicit BareRelay (int sinkPort)
        : destination (loopback (sinkPort)),
          quatMessage (juce::OSCAddressPattern ("/SceneRotator/quaternions"), 4),
          rollMessage (juce::OSCAddressPattern ("/roll"), 1),
          pitchMessage (juce::OSCAddressPattern ("/pitch"), 1),
          yawMessage (juce::OSCAddressPattern ("/yaw"), 1),
          yprMessage (juce::OSCAddressPattern ("/SceneRotator/ypr"), 3)
    {
        // Made as the engine makes its input socket, so both hold as much.
        UdpSockets::bindExclusively (socket, 0, "127.0.0.1");
        thread = std::thread ([this] { run(); });
    }

    ~BareRelay()
    {
        running = false;
        const char stop = 0;
        const auto to = loopback (port());
        const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
        ::sendto (fd, &stop, 1, 0, reinterpret_cast<const sockaddr*> (&to), sizeof (to));
        ::close (fd);
        thread.join();
    }

    int port() const  { return socket.getBoundPort(); }

private:
    void run()
    {
        const int fd = socket.getRawSocketHandle();
        char in[2048], out[256];

        while (running)
        {
            const auto size = ::recv (fd, in, sizeof (in), 0);

            // "/bridge/quat" and ",ffff", each padded: the floats start at byte 24.
            if (size != 40)
                continue;

            float f[4];

            for (int i = 0; i < 4; ++i)
            {
                uint32_t bits;
                std::memcpy (&bits, in + 24 + 4 * i, 4);
                bits = ntohl (bits);
                std::memcpy (&f[i], &bits, 4);
            }

            Quaternion q { f[0], f[1], f[2], f[3] };

            if (! Orientation::normalise (q))
                continue;

            const auto relative = Orientation::relativeTo ({}, q);
            const auto angles = Orientation::toEulerAngles (relative);
            const float quat[] { (float) relative.w, (float) relative.x, (float) -relative.y, (float) relative.z };
            const float roll = Orientation::scaleAngle (angles.roll, -180.0f, 180.0f);
            const float pitch = Orientation::scaleAngle (angles.pitch, -180.0f, 180.0f);
            const float yaw = Orientation::scaleAngle (angles.yaw, -180.0f, 180.0f);
            const float ypr[] { yaw, pitch, roll };

            send (quatMessage, quat, out);
            send (rollMessage, &roll, out);
            send (pitchMessage, &pitch, out);
            send (yawMessage, &yaw, out);
            send (yprMessage, ypr, out);
        }
    }

    void send (const OscFloatMessage& message, const float* values, char* out)
    {
        message.write (values, out);
        ::sendto (socket.getRawSocketHandle(), out, message.getSize(), 0,
                  reinterpret_cast<const sockaddr*> (&destination), sizeof (destination));
    }

    juce::DatagramSocket socket { false };
    const sockaddr_in destination;
    const OscFloatMessage quatMessage, rollMessage, pitchMessage, yawMessage, yprMessage;
    std::atomic<bool> running { true };
    std::thread thread;
};

// Samples a burst got through the receiver on this port.
int throughput (int senderFd, int port, const std::vector<std::vector<char>>& samples, double perSecond, double& rate)
{
    const auto before = readCounters (port);
    const auto seconds = sendBurst (senderFd, port, samples, perSecond);
    waitUntilDrained (port);
    const auto after = readCounters (port);

    rate = (double) samples.size() / seconds;
    return (int) samples.size() - (int) (after.drops - before.drops);
}

// From a sample written to its first output datagram, one sample at a time, the
// program and the bare relay in turn so that both meet the same machine.
void measureLatencies (int senderFd, const int (&ports)[2], juce::DatagramSocket& sink, int count,
                       std::vector<double> (&ms)[2])
{
    const auto sample = makeSamples (1).front();
    const int sinkFd = sink.getRawSocketHandle();
    char buffer[512];

    // Whatever the bursts left in the sink.
    while (::recv (sinkFd, buffer, sizeof (buffer), MSG_DONTWAIT) > 0)
    {
    }

    for (int i = 0; i < 2 * count; ++i)
    {
        const auto which = (size_t) (i % 2);
        const auto to = loopback (ports[which]);
        const auto start = nowMs();
        ::sendto (senderFd, sample.data(), sample.size(), 0, reinterpret_cast<const sockaddr*> (&to), sizeof (to));

        pollfd wait { sinkFd, POLLIN, 0 };

        if (::poll (&wait, 1, 1000) <= 0 || ::recv (sinkFd, buffer, sizeof (buffer), 0) <= 0)
            continue;

        ms[which].push_back (nowMs() - start);

        // The other four outputs, then a pause, so each sample meets an idle receiver.
        for (int k = 0; k < 4; ++k)
            if (::poll (&wait, 1, 100) > 0)
                ::recv (sinkFd, buffer, sizeof (buffer), 0);

        juce::Thread::sleep (1);
    }

    for (auto& m : ms)
        std::sort (m.begin(), m.end());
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
}

int main (int argc, char** argv)
{
    const int burst = argc > 1 ? std::atoi (argv[1]) : 20000;
    const int rounds = argc > 2 ? std::atoi (argv[2]) : 9;
    const double perSecond = argc > 3 ? std::atof (argv[3]) : 100000.0;

    juce::ScopedJuceInitialiser_GUI juce;
    holdPortLock();

    std::printf ("load average before: %s\n", loadAverage().c_str());

    juce::DatagramSocket sink (false);
    sink.bindToPort (0, "127.0.0.1");

    TrackingEngine engine;
    BenchSupport::configureAllMessages (engine, sink.getBoundPort());

    if (! engine.startOscInput())
    {
        std::fprintf (stderr, "UDP 8888 is held by another program\n");
        return 1;
    }

    BareRelay bare (sink.getBoundPort());
    const int senderFd = ::socket (AF_INET, SOCK_DGRAM, 0);
    const auto samples = makeSamples (burst);

    std::vector<double> programCounts, bareCounts;
    std::printf ("%d samples a burst, %d rounds, program and bare relay in turn, %s\n", burst, rounds,
                 perSecond > 0.0 ? (juce::String (perSecond, 0) + " samples a second").toRawUTF8() : "unpaced");

    for (int r = 0; r < rounds; ++r)
    {
        double programRate = 0.0, bareRate = 0.0;
        const auto program = throughput (senderFd, OscFormat::trackerPort, samples, perSecond, programRate);
        const auto floor = throughput (senderFd, bare.port(), samples, perSecond, bareRate);
        programCounts.push_back (program);
        bareCounts.push_back (floor);
        std::printf ("round %d: program %6d through (sent at %6.0f/s), bare relay %6d (sent at %6.0f/s), ratio %.3f\n",
                     r + 1, program, programRate, floor, bareRate, floor > 0 ? (double) program / floor : 0.0);
    }

    const auto programMedian = median (programCounts), bareMedian = median (bareCounts);
    std::printf ("medians: program %.0f, bare relay %.0f, program / bare relay %.3f\n",
                 programMedian, bareMedian, bareMedian > 0 ? programMedian / bareMedian : 0.0);

    const int ports[] { OscFormat::trackerPort, bare.port() };
    std::vector<double> latency[2];
    measureLatencies (senderFd, ports, sink, 2000, latency);
    std::printf ("latency to the first output, ms: program p50 %.4f p99 %.4f; bare relay p50 %.4f p99 %.4f\n",
                 percentile (latency[0], 0.5), percentile (latency[0], 0.99),
                 percentile (latency[1], 0.5), percentile (latency[1], 0.99));

    std::printf ("load average after: %s\n", loadAverage().c_str());
    ::close (senderFd);
    engine.stopOscInput();
    return 0;
}
