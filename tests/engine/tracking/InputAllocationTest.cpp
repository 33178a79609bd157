#include "engine/tracking/TrackingEngine.h"
#include "engine/network/DatagramReceiver.h"
#include "logic/config/TrackersFile.h"
#include "logic/input/DatagramDispatcher.h"
#include "engine/network/UdpSockets.h"
#include "support/TestOutputs.h"
#include "support/OscTestPeer.h"
#include "support/RawOsc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

/*  The tracker input runs once per datagram, up to thousands of times a second on a
    flooded port, beside audio software: reading a datagram and processing its
    sample must not allocate. This executable counts the allocations of one thread
    at a time: its own operator new, and on Linux the C allocator too, which JUCE's
    HeapBlock, Array and MemoryBlock call directly. (Not under a sanitizer, whose
    own allocator must see every block.)
*/
#if JUCE_LINUX && ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
 #define VANTOREL_COUNT_C_ALLOCATIONS 1
#else
 #define VANTOREL_COUNT_C_ALLOCATIONS 0
#endif

#if VANTOREL_COUNT_C_ALLOCATIONS
// glibc's allocator under its own names, so the counting versions below can hand on.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
#endif

namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> allocations { 0 };

void countAllocation() noexcept
{
    if (countingThisThread)
        ++allocations;
}

void* uncountedMalloc (std::size_t size) noexcept
{
   #if VANTOREL_COUNT_C_ALLOCATIONS
    return __libc_malloc (size);
   #else
    return std::malloc (size);
   #endif
}

void* allocate (std::size_t size)
{
    countAllocation();

    if (auto* p = uncountedMalloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
}

void* operator new (std::size_t size)                                   { return allocate (size); }
void* operator new[] (std::size_t size)                                 { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void operator delete (void* p) noexcept                                 { std::free (p); }
void operator delete[] (void* p) noexcept                               { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                    { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                  { std::free (p); }

#if VANTOREL_COUNT_C_ALLOCATIONS
// The whole process's C allocations, JUCE's own included (it is linked into this
// executable). free stays glibc's: every block still comes from its allocator.
extern "C" void* malloc (std::size_t size) noexcept                    { countAllocation(); return __libc_malloc (size); }
extern "C" void* calloc (std::size_t count, std::size_t size) noexcept { countAllocation(); return __libc_calloc (count, size); }
extern "C" void* realloc (void* p, std::size_t size) noexcept          { countAllocation(); return __libc_realloc (p, size); }

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    countAllocation();

    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}
#endif

namespace
{
std::vector<std::string> everyKindOfDatagram()
{
    return {
        RawOsc::message ("/bridge/quat", ",ffff").f (1).f (0).f (0).f (0).bytes,
        RawOsc::message ("/bridge/quat", ",ifif").i (1).f (0).i (0).f (0).bytes,
        RawOsc::message ("/bridge/quat", ",dddd").d (1).d (0).d (0).d (0).bytes,
        RawOsc::message ("/bridge/quat/", ",fffs").f (1).f (0).f (0).string ("zero").bytes,
        RawOsc::message ("/bridge/ypr", ",fff").f (30).f (0).f (0).bytes,
        RawOsc::message ("/bridge/reset", ",b").i (4).raw ("abcd").bytes,
        RawOsc::message ("/other/address/entirely", ",ffffffff").f (1).f (0).f (0).f (0).f (1).f (0).f (0).f (0).bytes,
        RawOsc::bundle ({ RawOsc::message ("/bridge/quat", ",ffff").f (1).f (0).f (0).f (0),
                          RawOsc::bundle ({ RawOsc::message ("/bridge/reset", ",") }) }).bytes,
        RawOsc::message ("/bridge/qu\xc3\xa4t", ",ffff").f (1).f (0).f (0).f (0).bytes,
        RawOsc::message ("/a/\xaf", ",").bytes,
        opentrackDatagram (0, 0, 0, 30, 10, 5),
        std::string (300, '\x7f'),
        "abc",
    };
}

struct CountingScope
{
    CountingScope()   { countingThisThread = true; }
    ~CountingScope()  { countingThisThread = false; }
};

// What a stream of 200 samples allocates once the engine runs (the first sample
// sizes the send buffer), a Reset and the sample after it included.
int allocationsOfAStream (TrackingEngine& engine)
{
    engine.processSample ({ 1, 0, 0, 0 });
    allocations = 0;

    {
        const CountingScope counting;

        for (int i = 0; i < 200; ++i)
            engine.processSample ({ 0.9, 0.1 * (i % 7), -0.2, 0.05 });

        engine.resetOrientation();
        engine.processSample ({ 0.9, 0.1, -0.2, 0.05 });
    }

    return allocations.load();
}
}

TEST (InputAllocations, ReadingADatagramAllocatesNothing)
{
    const auto datagrams = everyKindOfDatagram();
    const auto key = InputKey::parse (InputKeys::wLast).key.value();
    allocations = 0;

    {
        const CountingScope counting;

        for (int round = 0; round < 10; ++round)
            for (const auto& d : datagrams)
                TrackerParser::readDatagram (d.data(), d.size(), key);
    }

    EXPECT_EQ (allocations.load(), 0);
}

TEST (InputAllocations, ReadingADatagramWithTheAppsFormsAllocatesNothing)
{
    // The shipped table, made before counting as the message thread makes it.
    TrackersFile trackers;
    ASSERT_EQ (trackers.loadFile (juce::File (VANTOREL_SOURCE_DIR).getChildFile ("resources/Resources/trackers.xml")),
               TrackersFile::Status::loaded);
    const auto forms = trackers.getForms();
    ASSERT_GT (forms->size(), 0u);

    auto datagrams = everyKindOfDatagram();
    const auto info = RawOsc::message ("/Q7ZK2M9XWB41TD0E/deviceinfo", ",ssssii")
                          .string ("iPhone").string ("Q7ZK2M9XWB41TD0E").string ("ios").string ("17").i (1179).i (2556);
    datagrams.push_back (RawOsc::bundle ({ info, RawOsc::message ("/ZIGSIM/Q7ZK2M9XWB41TD0E/quaternion", ",dddd")
                                                     .d (0).d (0).d (0).d (1) }).bytes);
    datagrams.push_back (RawOsc::bundle ({ info }).bytes);
    datagrams.push_back (RawOsc::message ("/rotationvector/", ",fffff").f (0).f (0).f (0).f (1).f (-1).bytes);
    datagrams.push_back (RawOsc::message ("/gamerotationvector", ",fff").f (0).f (0).f (0.5f).bytes);
    datagrams.push_back (RawOsc::message ("/orientation", ",fff").f (30).f (20).f (15).bytes);
    datagrams.push_back (RawOsc::message ("/orientation", ",ff").f (30).f (20).bytes);
    datagrams.push_back (std::string ("/orientation\0\0\0\0,fff", 20));

    const auto key = InputKey::parse (InputKeys::wLast).key.value();
    allocations = 0;

    {
        const CountingScope counting;

        for (int round = 0; round < 10; ++round)
            for (const auto& d : datagrams)
                TrackerParser::readDatagram (d.data(), d.size(), key, forms.get());
    }

    EXPECT_EQ (allocations.load(), 0);
}

TEST (InputAllocations, ProcessingASampleAllocatesNothingOnceRunning)
{
    OscTestPeer peer;
    TrackingEngine engine;
    engine.setOutputs (TestSupport::everyMessageTo (peer.getPort()), {});

    EXPECT_EQ (allocationsOfAStream (engine), 0);
}

TEST (InputAllocations, ProcessingASampleForFourReceiversAllocatesNothingOnceRunning)
{
    OscTestPeer peer;
    TrackingEngine engine;
    OutputSettings mainOutput;
    mainOutput.host = "127.0.0.1";
    mainOutput.port = peer.getPort();
    mainOutput.roll = { true, "/roll", -180.0f, 180.0f };
    engine.setOutputs (mainOutput, {});

    OutputSettings receiver;
    receiver.quatEnabled = true;
    receiver.quatAddress = "/SceneRotator/quaternions";
    receiver.quatOrder = { 3, 0, 1, 2 };
    receiver.quatSigns = { 1, -1, 1, -1 };
    receiver.roll = { true, "/r", 0.0f, 1.0f };
    receiver.pitch = { true, "/p", 0.0f, 1.0f };
    receiver.yaw = { true, "/y", 0.0f, 1.0f };
    receiver.combinedEnabled = true;
    receiver.combinedAddress = "/a/rather/long/address/for/the/combined/message";
    receiver.combinedOrder = "pyr";
    receiver.host = "127.0.0.1";
    receiver.port = peer.getPort();
    engine.setOutputs (mainOutput, { receiver, receiver, receiver, receiver });

    EXPECT_EQ (allocationsOfAStream (engine), 0);
}

TEST (InputAllocations, ProcessingASampleThroughEveryMotionStageAllocatesNothing)
{
    OscTestPeer peer;
    TrackingEngine engine;
    OutputSettings mainOutput;
    mainOutput.host = "127.0.0.1";
    mainOutput.port = peer.getPort();
    mainOutput.roll = { true, "/roll", -180.0f, 180.0f };
    mainOutput.combinedEnabled = true;
    mainOutput.combinedAddress = "/ypr";
    mainOutput.combinedOrder = "ypr";
    engine.setOutputs (mainOutput, {});

    MotionSettings motion;
    motion.mounting = Quaternion { 0.9, 0.3, 0.1, -0.2 };
    motion.smoothingEnabled = true;
    motion.drift.enabled = true;
    engine.setMotion (motion);

    // A limit that keeps most samples for their slots, which the engine's own thread
    // then sends; and a calibration fed by every sample.
    mainOutput.maxRate = 200.0;
    engine.setOutputs (mainOutput, {});
    engine.startCalibration();

    EXPECT_EQ (allocationsOfAStream (engine), 0);
}

TEST (InputAllocations, ProcessingASampleWhileTheMotionPlotWatchesAllocatesNothing)
{
    OscTestPeer peer;
    TrackingEngine engine;
    engine.setOutputs (TestSupport::everyMessageTo (peer.getPort()), {});
    engine.watchMotion (true);

    EXPECT_EQ (allocationsOfAStream (engine), 0);

    // The samples were kept, all of them: the ring had room for the stream.
    MotionHistory history;
    EXPECT_EQ (engine.readMotion (history), 202u);
}

TEST (InputAllocations, TheReceivingThreadAllocatesNothingPerDatagram)
{
    juce::DatagramSocket socket (false);
    ASSERT_TRUE (UdpSockets::bindExclusively (socket, 0, "127.0.0.1"));
    UdpSockets::setReceiveBufferSize (socket, 1024 * 1024);

    std::atomic<int> received { 0 };
    std::atomic<int> countedFrom { -1 };
    DatagramReceiver receiver;

    ASSERT_TRUE (receiver.start (socket, [&] (const char* data, size_t size)
    {
        // From the first datagram on, everything this thread does is counted: the
        // waits and reads between datagrams as well as the reading of each.
        if (! countingThisThread)
        {
            countingThisThread = true;
            countedFrom = received.load();
        }

        TrackerParser::readDatagram (data, size, InputKey());
        ++received;
    }));

    allocations = 0;
    juce::DatagramSocket sender (false);
    const auto datagrams = everyKindOfDatagram();
    int sent = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;

    // A round at a time, each read before the next is sent: no datagram can be lost
    // in a full socket buffer, and the receiver goes back to waiting in between.
    for (int round = 0; round < 40; ++round)
    {
        for (const auto& d : datagrams)
            ASSERT_EQ (sender.write ("127.0.0.1", socket.getBoundPort(), d.data(), (int) d.size()), (int) d.size());

        sent += (int) datagrams.size();

        while (received < sent && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
    }

    receiver.stop();

    EXPECT_EQ (received.load(), sent);
    EXPECT_EQ (countedFrom.load(), 0);
    EXPECT_EQ (allocations.load(), 0);
}

TEST (InputAllocations, CheckingEachDatagramsSenderAllocatesNothing)
{
    juce::DatagramSocket socket (false);
    ASSERT_TRUE (UdpSockets::bindExclusively (socket, 0, "127.0.0.1"));
    UdpSockets::setReceiveBufferSize (socket, 1024 * 1024);

    // Two networks and an address, the sender's last, so every datagram is checked in full.
    const auto senders = SenderFilter::parse ("10.0.0.0/8, fd00::/8, 127.0.0.1");
    ASSERT_TRUE (senders.problems.isEmpty());

    std::atomic<int> taken { 0 }, refused { 0 };
    DatagramReceiver receiver;

    ASSERT_TRUE (receiver.start (socket, [&] (const char* data, size_t size)
    {
        countingThisThread = true;
        TrackerParser::readDatagram (data, size, InputKey());
        ++taken;
    }, senders.filter, [&]
    {
        countingThisThread = true;
        ++refused;
    }));

    allocations = 0;
    juce::DatagramSocket listed (false), other (false);
    ASSERT_TRUE (listed.bindToPort (0, "127.0.0.1") && other.bindToPort (0, "127.0.0.2"));
    const auto datagrams = everyKindOfDatagram();
    int sent = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;

    // The listed sender's datagram first in each round, so the thread counts from it on.
    for (int round = 0; round < 40; ++round)
    {
        for (const auto& d : datagrams)
        {
            ASSERT_EQ (listed.write ("127.0.0.1", socket.getBoundPort(), d.data(), (int) d.size()), (int) d.size());
            ASSERT_EQ (other.write ("127.0.0.1", socket.getBoundPort(), d.data(), (int) d.size()), (int) d.size());
        }

        sent += (int) datagrams.size();

        while ((taken < sent || refused < sent) && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
    }

    receiver.stop();

    EXPECT_EQ (taken.load(), sent);
    EXPECT_EQ (refused.load(), sent);
    EXPECT_EQ (allocations.load(), 0);
}
