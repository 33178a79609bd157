#pragma once

// The burst benchmark's samples and sockets: the kernel's counters of a UDP socket,
// the paced sender, and the batched reading that the sink and the bare relay share.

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

namespace OscBurst
{
using BenchSupport::nowMs;
using BenchSupport::loadAverage;

// The drops and the receive queue of the UDP socket bound to this local port.
struct SocketCounters
{
    bool found = false;
    unsigned long rxQueue = 0, drops = 0;
};

inline SocketCounters readCounters (int port)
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
inline constexpr float markAbove = 0.5f;

inline Quaternion burstSample (int i)   { return Orientation::aboutAxis (2, (i % 3600) * 0.1); }
inline Quaternion markSample()          { return Orientation::aboutAxis (0, 90.0); }

inline std::vector<char> encode (const Quaternion& q)
{
    const OscFloatMessage message (juce::OSCAddressPattern (TrackerAddresses::quat), 4);
    const float values[] { (float) q.w, (float) q.x, (float) q.y, (float) q.z };
    std::vector<char> bytes (message.getSize());
    message.write (values, bytes.data());
    return bytes;
}

// The burst: samples that turn slowly, each its own datagram, encoded beforehand.
inline std::vector<std::vector<char>> makeSamples (int count)
{
    std::vector<std::vector<char>> samples;

    for (int i = 0; i < count; ++i)
        samples.push_back (encode (burstSample (i)));

    return samples;
}

inline sockaddr_in loopback (int port)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons ((uint16_t) port);
    to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    return to;
}

inline void sendTo (int fd, int port, const std::vector<char>& datagram)
{
    const auto to = loopback (port);
    ::sendto (fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*> (&to), sizeof (to));
}

// Writes the whole burst, at perSecond or (0) as fast as one thread can; returns the
// seconds it took.
inline double sendBurst (int fd, int port, const std::vector<std::vector<char>>& samples, double perSecond)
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
} // namespace OscBurst
