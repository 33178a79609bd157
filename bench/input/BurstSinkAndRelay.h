#pragma once

#include "BurstSockets.h"

namespace OscBurst
{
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
} // namespace OscBurst
