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

// The quaternion the program and the relay send for the burst's samples has x = 0
// (they turn about z only); the mark's has x = sin 45 degrees.
constexpr float markAbove = 0.5f;

Quaternion burstSample (int i)   { return Orientation::aboutAxis (2, (i % 3600) * 0.1); }
Quaternion markSample()          { return Orientation::aboutAxis (0, 90.0); }

std::vector<char> encode (const Quaternion& q)
{
    const OscFloatMessage message (juce::OSCAddressPattern (TrackerAddresses::quat), 4);
    const float values[] { (float) q.w, (float) q.x, (float) q.y, (float) q.z };
    std::vector<char> bytes (message.getSize());
    message.write (values, bytes.data());
    return bytes;
}

// The burst: samples that turn slowly, each its own datagram, encoded beforehand.
std::vector<std::vector<char>> makeSamples (int count)
{
    std::vector<std::vector<char>> samples;

    for (int i = 0; i < count; ++i)
        samples.push_back (encode (burstSample (i)));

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

void sendTo (int fd, int port, const std::vector<char>& datagram)
{
    const auto to = loopback (port);
    ::sendto (fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*> (&to), sizeof (to));
}

// Writes the whole burst, at perSecond or (0) as fast as one thread can; returns the
// seconds it took.
double sendBurst (int fd, int port, const std::vector<std::vector<char>>& samples, double perSecond)
{
    const auto start = nowMs();

    for (size_t i = 0; i < samples.size(); ++i)
    {
        // Paced by the clock every few datagrams: a sleep would be far too coarse.
        if (perSecond > 0.0 && i % 8 == 0)
            while (nowMs() < start + 1000.0 * (double) i / perSecond)
            {
            }

        sendTo (fd, port, samples[i]);
    }

    return (nowMs() - start) / 1000.0;
}

// A pipe whose byte ends a thread's poll.
struct WakePipe
{
    WakePipe()
    {
        if (::pipe (fds) != 0)
            fds[0] = fds[1] = -1;
    }

    ~WakePipe()
    {
        for (const int fd : fds)
            if (fd >= 0)
                ::close (fd);
    }

    void wake() const
    {
        const char byte = 1;
        juce::ignoreUnused (::write (fds[1], &byte, 1));
    }

    int readEnd() const   { return fds[0]; }

    int fds[2] { -1, -1 };
};

/** Reads fd until `stopping` wakes: waits in poll, then takes up to `slots`
    datagrams of at most `readSize` bytes with one recvmmsg, as the program's input
    does, and hands each to `handle (data, size, whenMs)`. The sink and the bare relay
    both read this way, so neither reads more cheaply than the other. */
template <typename Handle>
void readInBatches (int fd, const WakePipe& stopping, int slots, size_t readSize, Handle&& handle)
{
    std::vector<char> buffer ((size_t) slots * readSize);
    std::vector<mmsghdr> messages ((size_t) slots);
    std::vector<iovec> vectors ((size_t) slots);

    for (size_t i = 0; i < (size_t) slots; ++i)
    {
        vectors[i] = { buffer.data() + i * readSize, readSize };
        messages[i] = {};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }

    pollfd waitFor[] { { fd, POLLIN, 0 }, { stopping.readEnd(), POLLIN, 0 } };

    for (;;)
    {
        if (::poll (waitFor, 2, -1) < 0 && errno != EINTR)
            return;

        if (waitFor[1].revents != 0)
            return;

        const int count = ::recvmmsg (fd, messages.data(), (unsigned int) slots, MSG_DONTWAIT, nullptr);
        const auto at = nowMs();

        for (int i = 0; i < count; ++i)
            handle (static_cast<const char*> (vectors[(size_t) i].iov_base), (size_t) messages[(size_t) i].msg_len, at);
    }
}

/** Where the program and the bare relay both send. It counts the quaternion messages
    (one a sample) and the other outputs, and notes when each marked sample's
    quaternion came. It reads far more at a time than either sender writes, with as
    large a receive buffer as it can get, so that it is never what limits a round;
    what it drops all the same the kernel counts, and the round says so. */
class Sink
{
public:
    Sink()
        : quaternion (juce::OSCAddressPattern ("/SceneRotator/quaternions"), 4)
    {
        UdpSockets::bindExclusively (socket, 0, "127.0.0.1");
        const int fd = socket.getRawSocketHandle();

        // Beyond net.core.rmem_max where the process may (root in a namespace of its own).
        int bytes = 64 * 1024 * 1024;

        if (::setsockopt (fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof (bytes)) != 0)
            UdpSockets::setReceiveBufferSize (socket, bytes);

        socklen_t size = sizeof (bufferBytes);
        ::getsockopt (fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, &size);

        // The address and type tag of the quaternion message, which its floats follow.
        std::vector<char> bytesOfOne (quaternion.getSize());
        const float zero[4] {};
        quaternion.write (zero, bytesOfOne.data());
        header.assign (bytesOfOne.begin(), bytesOfOne.end() - 16);

        thread = std::thread ([this] { run(); });
    }

    ~Sink()
    {
        stopping.wake();
        thread.join();
    }

    int port() const          { return socket.getBoundPort(); }
    int bufferSize() const    { return bufferBytes; }

    long quaternions() const  { return quaternionCount.load(); }
    long others() const       { return otherCount.load(); }

    long marks() const
    {
        const std::lock_guard<std::mutex> lock (markLock);
        return markCount;
    }

    /** Waits until more than 'seen' marks came; false when none did before the
        deadline. 'at' is when the newest one came. */
    bool waitForMark (long seen, double timeoutMs, double& at)
    {
        std::unique_lock<std::mutex> lock (markLock);

        if (! markCame.wait_for (lock, std::chrono::duration<double, std::milli> (timeoutMs),
                                 [&] { return markCount > seen; }))
            return false;

        at = lastMarkMs;
        return true;
    }

private:
    static constexpr int slots = 256;

    void run()
    {
        readInBatches (socket.getRawSocketHandle(), stopping, slots, slotSize,
                       [this] (const char* data, size_t size, double at) { received (data, size, at); });
    }

    void received (const char* data, size_t size, double at)
    {
        if (size != quaternion.getSize() || std::memcmp (data, header.data(), header.size()) != 0)
        {
            otherCount.fetch_add (1);
            return;
        }

        quaternionCount.fetch_add (1);

        uint32_t bits;
        std::memcpy (&bits, data + header.size() + 4, 4);   // x, the second float
        bits = ntohl (bits);
        float x;
        std::memcpy (&x, &bits, 4);

        if (x > markAbove)
        {
            {
                const std::lock_guard<std::mutex> lock (markLock);
                ++markCount;
                lastMarkMs = at;
            }

            markCame.notify_all();
        }
    }

    static constexpr size_t slotSize = 256;

    juce::DatagramSocket socket { false };
    const OscFloatMessage quaternion;
    std::vector<char> header;
    int bufferBytes = 0;
    WakePipe stopping;

    std::atomic<long> quaternionCount { 0 }, otherCount { 0 };   // the sink's thread counts, the main thread reads

    mutable std::mutex markLock;   // the sink's thread and the main thread
    std::condition_variable markCame;
    long markCount = 0;
    double lastMarkMs = 0.0;

    std::thread thread;
};

/** The floor: the engine's reading loop (poll, then one recvmmsg of up to
    DatagramReceiver::batchSize datagrams), read, compute, five sendto. Nothing else. */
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
        // Made as the engine makes its input socket (TrackerPort), so both hold as much.
        UdpSockets::bindExclusively (socket, 0, "127.0.0.1");
        UdpSockets::setReceiveBufferSize (socket, TrackerPort::receiveBufferBytes);
        thread = std::thread ([this] { run(); });
    }

    ~BareRelay()
    {
        stopping.wake();
        thread.join();
    }

    int port() const  { return socket.getBoundPort(); }

private:
    static constexpr int batch = DatagramReceiver::batchSize;

    void run()
    {
        char out[256];

        // Each read is capped where the program's is; a longer datagram is cut, as there.
        readInBatches (socket.getRawSocketHandle(), stopping, batch, DatagramReceiver::maxDatagramSize,
                       [this, &out] (const char* data, size_t size, double) { relay (data, size, out); });
    }

    void relay (const char* in, size_t size, char* out)
    {
        // "/bridge/quat" and ",ffff", each padded: the floats start at byte 24.
        if (size != 40)
            return;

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
            return;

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

    void send (const OscFloatMessage& message, const float* values, char* out)
    {
        message.write (values, out);
        ::sendto (socket.getRawSocketHandle(), out, message.getSize(), 0,
                  reinterpret_cast<const sockaddr*> (&destination), sizeof (destination));
    }

    juce::DatagramSocket socket { false };
    const sockaddr_in destination;
    const OscFloatMessage quatMessage, rollMessage, pitchMessage, yawMessage, yprMessage;
    WakePipe stopping;
    std::thread thread;
};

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
