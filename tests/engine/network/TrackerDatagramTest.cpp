#include "engine/network/DatagramReceiver.h"
#include "logic/input/TrackerAddresses.h"
#include "logic/input/DatagramDispatcher.h"
#include "engine/network/UdpSockets.h"
#include "support/RawOsc.h"
#include "support/OscLibraryMeaning.h"
#include "support/OscMessageReading.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

/*  The tracker input reads its datagrams itself (TrackerParser::readDatagram). Before,
    the OSC library received them and the program read what the library handed over.
    These tests hold the two readings side by side: every datagram a correct sender
    makes (here: what the library's own sender writes for what its receiver read,
    byte for byte) means the same to both. Malformed datagrams are read as OSC 1.0
    reads them, not as the library's receiver happened to.
*/
namespace
{
using Event = TrackerParser::Event;
using Datagram = TrackerParser::Datagram;
using OscLibraryMeaning::firstMessage;
using OscLibraryMeaning::meaningOf;

bool same (const Datagram& a, const Datagram& b)
{
    return a.event.kind == b.event.kind && a.malformed == b.malformed && a.other == b.other
           && std::memcmp (&a.event.sample, &b.event.sample, sizeof (Quaternion)) == 0;
}

std::string describe (const Datagram& d)
{
    const auto& e = d.event;
    std::string text;

    switch (e.kind)
    {
        case Event::Kind::nothing: text = "nothing"; break;
        case Event::Kind::reset:   text = "reset"; break;
        case Event::Kind::calibrate: text = "calibrate"; break;
        case Event::Kind::sample:
            text = "sample " + std::to_string (e.sample.w) + ", " + std::to_string (e.sample.x) + ", "
                   + std::to_string (e.sample.y) + ", " + std::to_string (e.sample.z);
            break;
    }

    if (d.malformed)
        return text + " (malformed)";

    return d.other ? text + " (other)" : text;
}

bool isTrackerAddress (const juce::String& address)
{
    return address == TrackerAddresses::quat || address == TrackerAddresses::ypr
        || address == TrackerAddresses::reset || address == TrackerAddresses::calibrate;
}

Datagram unreadFor (bool tracker)
{
    Datagram d;
    d.malformed = tracker;
    d.other = ! tracker;
    return d;
}

/** How the program read a datagram when juce::OSCReceiver received it, for what the
    library read: a message by its meaning, a bundle by the first message directly in
    it that means something. What gives no event is malformed when one of those
    messages, or its first message, is at a tracker address, otherwise another
    program's. Each reading also says whether the datagram
    is what the library's sender writes for it, byte for byte: what a correct sender
    sends. Each datagram is followed by a marker message, so a datagram the library
    drops unread or refuses shows as no reading. */
class LibraryReading  : private juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
public:
    explicit LibraryReading (const InputKey& keyToUse)
        : key (keyToUse)
    {
        UdpSockets::bindExclusively (socket, 0, "127.0.0.1");
        UdpSockets::setReceiveBufferSize (socket, 4 * 1024 * 1024);
        receiver.addListener (this);
        receiver.connectToSocket (socket);
    }

    ~LibraryReading() override
    {
        receiver.disconnect();
    }

    struct Reading
    {
        Datagram datagram;
        std::string written;        // the library's sender's bytes for what was read
        bool asciiAddress = true;   // the first message's, as OSC's strings are
    };

    /** Each datagram's reading by the library; nothing when it read none. */
    std::vector<std::optional<Reading>> read (const std::vector<std::string>& datagrams)
    {
        std::vector<std::optional<Reading>> events;
        juce::DatagramSocket sender (false);
        constexpr size_t chunk = 200;

        for (size_t start = 0; start < datagrams.size(); start += chunk)
        {
            const auto end = std::min (start + chunk, datagrams.size());

            {
                const std::lock_guard<std::mutex> lock (mutex);
                pending.clear();
                markers = 0;
            }

            for (auto i = start; i < end; ++i)
            {
                const auto& d = datagrams[i];
                EXPECT_EQ (sender.write ("127.0.0.1", socket.getBoundPort(), d.data(), (int) d.size()), (int) d.size());
                EXPECT_EQ (sender.write ("127.0.0.1", socket.getBoundPort(), marker.data(), (int) marker.size()),
                           (int) marker.size());
            }

            std::unique_lock<std::mutex> lock (mutex);

            if (! arrived.wait_for (lock, std::chrono::seconds (60), [&] { return markers == end - start; }))
            {
                ADD_FAILURE() << "the library's reading did not answer";
                return {};
            }

            for (auto& e : pending)
                events.push_back (e);
        }

        return events;
    }

private:
    void oscMessageReceived (const juce::OSCMessage& message) override
    {
        if (message.getAddressPattern().toString() == markerAddress)
        {
            const std::lock_guard<std::mutex> lock (mutex);

            // The datagram before this marker gave no event.
            if (pending.size() == markers)
                pending.push_back (std::nullopt);

            ++markers;
            arrived.notify_all();
            return;
        }

        const auto event = meaningOf (message, key);
        record (event.kind == Event::Kind::nothing ? unreadFor (isTrackerAddress (message.getAddressPattern().toString()))
                                                   : Datagram { event },
                TrackerParser::OscWriting::message (message), isAscii (message.getAddressPattern().toString()));
    }

    void oscBundleReceived (const juce::OSCBundle& bundle) override
    {
        // Each message directly in the bundle, in order: the first that means something.
        Event event;
        bool atTrackerAddress = false;

        for (const auto& element : bundle)
        {
            if (! element.isMessage())
                continue;

            event = meaningOf (element.getMessage(), key);
            atTrackerAddress = atTrackerAddress || isTrackerAddress (element.getMessage().getAddressPattern().toString());

            if (event.kind != Event::Kind::nothing)
                break;
        }

        const auto* first = firstMessage (bundle);
        record (event.kind == Event::Kind::nothing
                    ? unreadFor (atTrackerAddress || (first != nullptr && isTrackerAddress (first->getAddressPattern().toString())))
                    : Datagram { event },
                TrackerParser::OscWriting::bundle (bundle),
                first == nullptr || isAscii (first->getAddressPattern().toString()));
    }

    // The library compares its strings by the characters it decodes, an overlong
    // "t" (C1 B4) as "t": bytes no correct sender writes.
    static bool isAscii (const juce::String& text)
    {
        for (const auto* c = text.toRawUTF8(); *c != 0; ++c)
            if ((std::uint8_t) *c >= 0x80)
                return false;

        return true;
    }

    void record (const Datagram& event, std::string written, bool asciiAddress)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        pending.push_back (Reading { event, std::move (written), asciiAddress });
    }

    static constexpr const char* markerAddress = "/marker/between/datagrams";
    const std::string marker = RawOsc::message (markerAddress, ",").bytes;

    const InputKey key;
    juce::DatagramSocket socket { false };
    juce::OSCReceiver receiver;

    std::mutex mutex;   // the receiver's thread and the test's
    std::condition_variable arrived;
    std::vector<std::optional<Reading>> pending;
    size_t markers = 0;
};

// What a correct sender sends, in the forms the library's sender writes: each is
// read by the library and written back by it byte for byte.
std::vector<std::string> correctSendersDatagrams()
{
    const auto quat = [] (const std::string& address)
    {
        return RawOsc::message (address, ",ffff").f (0.5f).f (-0.5f).f (0.25f).f (1.0f);
    };

    return {
        quat ("/bridge/quat").bytes,
        RawOsc::message ("/bridge/quat", ",ifif").i (1).f (0.0f).i (-3).f (0.125f).bytes,
        RawOsc::message ("/bridge/quat", ",fffs").f (1).f (0).f (0).string ("0").bytes,
        RawOsc::message ("/bridge/quat", ",fffb").f (1).f (0).f (0).i (4).raw ("abcd").bytes,
        RawOsc::message ("/bridge/quat", ",fffb").f (1).f (0).f (0).i (2).raw (std::string ("ab\0\0", 4)).bytes,
        RawOsc::message ("/bridge/quat", ",fffr").f (1).f (0).f (0).i (0x11223344).bytes,
        RawOsc::message ("/bridge/quat", ",fff").f (1).f (0).f (0).bytes,
        RawOsc::message ("/bridge/quat", ",fffff").f (1).f (0).f (0).f (0).f (0).bytes,
        RawOsc::message ("/bridge/ypr", ",fff").f (30).f (-20).f (10).bytes,
        RawOsc::message ("/bridge/ypr", ",iii").i (30).i (-20).i (10).bytes,
        RawOsc::message ("/bridge/reset", ",").bytes,
        RawOsc::message ("/bridge/reset", ",s").string ("now").bytes,
        RawOsc::message ("/bridge/calibrate", ",").bytes,
        RawOsc::message ("/bridge/calibrate", ",f").f (1).bytes,
        quat ("/Bridge/Quat").bytes,
        quat ("/bridge/quat/x").bytes,
        quat ("/other").bytes,
        RawOsc::bundle ({ quat ("/bridge/quat"), RawOsc::message ("/bridge/reset", ",") }).bytes,
        RawOsc::bundle ({ RawOsc::message ("/bridge/reset", ","), quat ("/bridge/quat") }).bytes,
        RawOsc::bundle ({ quat ("/other"), quat ("/bridge/quat") }).bytes,
        RawOsc::bundle ({ RawOsc::bundle ({ quat ("/bridge/quat") }), quat ("/bridge/quat") }).bytes,
        RawOsc::bundle ({ RawOsc::bundle ({}), quat ("/bridge/quat") }).bytes,
        RawOsc::bundle ({}).bytes,
    };
}

// Datagrams that show odd forms, and plain ones: what random edits start from.
std::vector<std::string> seedDatagrams()
{
    const auto quat = [] (const std::string& address) { return RawOsc::message (address, ",ffff").f (0.5f).f (-0.5f).f (0.25f).f (1.0f); };

    std::vector<std::string> seeds {
        quat ("/bridge/quat").bytes,
        RawOsc::message ("/bridge/quat", ",ifif").i (1).f (0.0f).i (-3).f (0.125f).bytes,
        RawOsc::message ("/bridge/quat", ",dddd").d (0.1).d (-0.2).d (0.3).d (0.9).bytes,
        RawOsc::message ("/bridge/quat", ",fffs").f (1).f (0).f (0).string ("0").bytes,
        RawOsc::message ("/bridge/quat", ",fffb").f (1).f (0).f (0).i (4).raw ("abcd").bytes,
        RawOsc::message ("/bridge/quat", ",fffr").f (1).f (0).f (0).i (0x11223344).bytes,
        RawOsc::message ("/bridge/quat", ",fff").f (1).f (0).f (0).bytes,
        RawOsc::message ("/bridge/ypr", ",fff").f (30).f (-20).f (10).bytes,
        RawOsc::message ("/bridge/ypr", ",iii").i (30).i (-20).i (10).bytes,
        RawOsc::message ("/bridge/reset", ",").bytes,
        RawOsc::message ("/bridge/reset", ",s").string ("now").bytes,
        RawOsc::message ("/bridge/reset", ",T").bytes,
        RawOsc::messageWithoutTypeTags ("/bridge/reset").bytes,
        RawOsc::messageWithoutTypeTags ("/bridge/quat").bytes,
        RawOsc::message ("/bridge/calibrate", ",").bytes,
        RawOsc::message ("/bridge/calibrate", ",f").f (1).bytes,

        // Addresses that end in "/": other addresses (the library trimmed the "/").
        quat ("/bridge/quat/").bytes,
        quat ("/bridge/quat///").bytes,
        RawOsc::message ("/bridge/quat/", ",dddd").d (1).d (0).d (0).d (0).bytes,
        RawOsc::message ("/bridge/reset/", ",").bytes,

        // Patterns and characters an OSC address may not hold.
        quat ("/bridge/qua?").bytes,
        quat ("/bridge/{quat}").bytes,
        quat ("/bridge/qu t").bytes,
        quat ("/bridge/#quat").bytes,
        quat ("//bridge//quat").bytes,
        quat ("bridge/quat").bytes,
        quat ("/Bridge/Quat").bytes,
        quat ("/bridge/qu\xc3\xa4t").bytes,            // UTF-8 beyond ASCII
        quat ("/bridge/qua\xc1\xb4").bytes,            // an overlong "t"
        quat ("/bridge/quat\xc0\xaf").bytes,           // an overlong "/" at the end
        quat ("/bridge/\x80quat").bytes,               // a stray continuation byte
        quat ("/bridge/quat\xf0").bytes,

        // Blobs that claim more, or less, than they hold.
        RawOsc::message ("/bridge/reset", ",b").i (1000).raw ("abcd").bytes,
        RawOsc::message ("/bridge/reset", ",b").i (-1).raw ("abcd").bytes,
        RawOsc::message ("/bridge/reset", ",b").i (0x7fffffff).raw ("abcd").bytes,
        RawOsc::message ("/bridge/reset", ",b").i (2).raw ("ab").bytes,
        RawOsc::message ("/bridge/reset", ",b").i (2).raw (std::string ("ab\0\0", 4)).bytes,

        // Bundles: the first message that means something counts.
        RawOsc::bundle ({ quat ("/bridge/quat"), RawOsc::message ("/bridge/reset", ",") }).bytes,
        RawOsc::bundle ({ RawOsc::message ("/bridge/reset", ","), quat ("/bridge/quat") }).bytes,
        RawOsc::bundle ({ quat ("/bridge/quat"), RawOsc::message ("/x", ",dd").d (1).d (2) }).bytes,
        RawOsc::bundle ({ RawOsc::bundle ({ quat ("/bridge/quat") }), quat ("/bridge/quat") }).bytes,
        RawOsc::bundle ({ RawOsc::bundle ({}), quat ("/bridge/quat") }).bytes,
        RawOsc::bundle ({}).bytes,
        RawOsc::bundle ({ RawOsc::message ("/bridge/quat", ",dddd").d (1).d (0).d (0).d (0) }).bytes,

        // opentrack's datagram, and things of its size that are OSC.
        opentrackDatagram (1.5, -2.0, 30.0, 25.0, -10.0, 5.0),
        RawOsc::message ("/bridge/quat", ",ffdd").f (1).f (0).d (0).d (0).bytes,
        RawOsc::message ("/other", ",dddd").d (1).d (0).d (0).d (0).bytes,

        // Too short to be read at all, and not OSC.
        "", "/", "/b\0", std::string ("/b\0\0", 4), "garbage!", "#bundle",
    };

    // opentrack's datagram that starts like OSC.
    auto slashed = opentrackDatagram (0, 0, 0, 10, 20, 30);
    slashed[0] = '/';
    seeds.push_back (slashed);

    auto bundled = opentrackDatagram (0, 0, 0, 10, 20, 30);
    bundled.replace (0, 8, std::string ("#bundle\0", 8));
    seeds.push_back (bundled);

    return seeds;
}

// Random edits of the seeds. A byte 0xAF is left out: it makes the library's address
// check step back before the token it reads and fail outright (the program used to
// crash on it), so the library's side has no answer to compare with.
std::vector<std::string> mutate (const std::vector<std::string>& seeds, int perSeed, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::vector<std::string> out;

    const auto randomByte = [&random]
    {
        const char interesting[] { 0, 0, 1, 3, 4, '/', ',', '#', 'f', 'i', 'd', 's', 'b', 'r', 'T', (char) 0x7f,
                                   (char) 0x80, (char) 0xc0, (char) 0xc1, (char) 0xe0, (char) 0xf0, (char) 0xff };
        return random() % 2 == 0 ? interesting[random() % sizeof (interesting)] : (char) (random() % 256);
    };

    for (const auto& s : seeds)
    {
        for (int k = 0; k < perSeed; ++k)
        {
            auto d = s;
            const int edits = 1 + (int) (random() % 3);

            for (int e = 0; e < edits; ++e)
            {
                switch (random() % 6)
                {
                    case 0:   // change a byte
                        if (! d.empty())
                            d[random() % d.size()] = randomByte();
                        break;

                    case 1:   // cut it short
                        d.resize (d.empty() ? 0 : random() % d.size());
                        break;

                    case 2:   // add bytes
                        for (int n = 1 + (int) (random() % 8); n > 0; --n)
                            d.insert (d.begin() + (long) (random() % (d.size() + 1)), randomByte());
                        break;

                    case 3:   // a size or count field to an edge value, on a 4-byte boundary
                        if (d.size() >= 4)
                        {
                            const std::int32_t values[] { 0, 3, 4, 8, -1, -4, 0x7fffffff, (std::int32_t) 0x80000000,
                                                          (std::int32_t) d.size(), (std::int32_t) d.size() - 16 };
                            const auto v = (std::uint32_t) values[random() % std::size (values)];
                            const auto at = (random() % (d.size() / 4)) * 4;

                            for (int b = 0; b < 4; ++b)
                                d[at + (size_t) b] = (char) (v >> (24 - 8 * b));
                        }
                        break;

                    case 4:   // repeat a word
                        if (d.size() >= 4)
                        {
                            const auto at = (random() % (d.size() / 4)) * 4;
                            d.insert (at, d.substr (at, 4));
                        }
                        break;

                    default:  // drop a word
                        if (d.size() >= 4)
                            d.erase ((random() % (d.size() / 4)) * 4, 4);
                        break;
                }
            }

            if (d.find ((char) 0xaf) == std::string::npos)
                out.push_back (d);
        }
    }

    return out;
}

std::vector<Datagram> readAsTheProgramDoes (const std::vector<std::string>& datagrams, const InputKey& key)
{
    juce::DatagramSocket socket (false), sender (false);
    UdpSockets::bindExclusively (socket, 0, "127.0.0.1");
    UdpSockets::setReceiveBufferSize (socket, 4 * 1024 * 1024);

    std::mutex mutex;   // the receiving thread and the test's
    std::vector<Datagram> read;
    DatagramReceiver receiver;

    receiver.start (socket, [&] (const char* data, size_t size)
    {
        const auto reading = TrackerParser::readDatagram (data, size, key);
        const std::lock_guard<std::mutex> lock (mutex);
        read.push_back (reading);
    });

    const auto readSoFar = [&]
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return read.size();
    };

    // A chunk at a time, each read before the next is sent, so none is lost.
    constexpr size_t chunk = 200;

    for (size_t start = 0; start < datagrams.size(); start += chunk)
    {
        const auto end = std::min (start + chunk, datagrams.size());

        for (auto i = start; i < end; ++i)
            sender.write ("127.0.0.1", socket.getBoundPort(), datagrams[i].data(), (int) datagrams[i].size());

        const auto deadline = juce::Time::getMillisecondCounter() + 60000;

        while (readSoFar() < end && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
    }

    receiver.stop();
    return read;
}

/** Reads the datagrams both ways and holds the program's reading to the library's:
    - a datagram the library's sender writes, byte for byte, for what the library
      read means the same to both, events and counts alike;
    - any event the program reads is the library's too, unless the library refused
      the datagram (OSC it does not read: float64, true, no type tags...).
    Gives how many datagrams were a correct sender's. */
size_t expectSameReading (const std::vector<std::string>& datagrams, const InputKey& key)
{
    LibraryReading library (key);
    const auto expected = library.read (datagrams);
    EXPECT_EQ (expected.size(), datagrams.size());

    // Received and read as the program does, by a DatagramReceiver on a socket of its
    // own. (On Windows the thread matters: opentrack's angles go through sin and cos,
    // whose last bits follow the thread's floating-point precision.)
    const auto read = readAsTheProgramDoes (datagrams, key);
    EXPECT_EQ (read.size(), datagrams.size());

    if (read.size() != datagrams.size() || expected.size() != datagrams.size())
        return 0;

    int differences = 0;
    size_t correct = 0;

    for (size_t i = 0; i < datagrams.size() && differences < 10; ++i)
    {
        const auto& d = datagrams[i];
        const auto& got = read[i];
        const auto& libraryReading = expected[i];
        const bool written = libraryReading.has_value() && libraryReading->written == d && libraryReading->asciiAddress;
        correct += written ? 1 : 0;

        const bool differs = written ? ! same (got, libraryReading->datagram)
                                     : got.event.kind != Event::Kind::nothing && libraryReading.has_value()
                                           && ! same (Datagram { got.event }, libraryReading->datagram);

        if (differs)
        {
            ++differences;
            ADD_FAILURE() << "datagram " << i << " (" << d.size() << " bytes: " << hex (d) << ")\n  library: "
                          << describe (libraryReading->datagram) << (written ? ", as its sender writes it" : "")
                          << "\n  read here: " << describe (got);
        }
    }

    return correct;
}
}

TEST (TrackerDatagrams, CorrectSendersDatagramsMeanWhatTheLibraryMadeOfThem)
{
    const auto datagrams = correctSendersDatagrams();

    for (const auto& key : { InputKey(), InputKey::parse (InputKeys::wLast).key.value() })
        EXPECT_EQ (expectSameReading (datagrams, key), datagrams.size()) << "each is what the library's sender writes";
}

TEST (TrackerDatagrams, RandomEditsOfEveryFormMeanWhatTheLibraryMadeOfThem)
{
    auto seeds = seedDatagrams();

    for (const auto& d : correctSendersDatagrams())
        seeds.push_back (d);

    const auto datagrams = mutate (seeds, 60, 20261216);
    const auto correct = expectSameReading (datagrams, InputKey());

    // Edits of a number's bits leave a correct datagram: many are compared whole.
    EXPECT_GT (correct, datagrams.size() / 50);
}

TEST (TrackerDatagrams, TheTestsWriterWritesWhatTheLibrarysSenderSends)
{
    // The comparisons above take OscWriting's bytes for the library's sender's.
    juce::DatagramSocket socket (false);
    UdpSockets::bindExclusively (socket, 0, "127.0.0.1");
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", socket.getBoundPort()));

    juce::OSCBundle inner (juce::OSCTimeTag (0x0102030405060708ull));
    inner.addElement (juce::OSCMessage ("/bridge/ypr", 30.0f, -20.0f, 10.0f));

    juce::OSCBundle outer;
    outer.addElement (juce::OSCMessage ("/bridge/quat", 0.5f, -3, juce::String ("text"), juce::OSCColour { 1, 2, 3, 4 }));
    outer.addElement (inner);
    outer.addElement (juce::OSCMessage ("/bridge/reset", juce::MemoryBlock ("blob!", 5)));

    const auto expectSent = [&] (const std::string& written, bool sent)
    {
        ASSERT_TRUE (sent);
        ASSERT_EQ (socket.waitUntilReady (true, 10000), 1) << "nothing arrived";
        char buffer[2048];
        const auto size = socket.read (buffer, (int) sizeof (buffer), false);
        EXPECT_EQ (hex (std::string (buffer, (size_t) std::max (size, 0))), hex (written));
    };

    for (const auto& message : { outer[0].getMessage(), outer[2].getMessage(), juce::OSCMessage ("/bridge/calibrate") })
        expectSent (TrackerParser::OscWriting::message (message), sender.send (message));

    expectSent (TrackerParser::OscWriting::bundle (outer), sender.send (outer));
}

TEST (TrackerDatagrams, AddressesThatBrokeTheLibraryReadAsNothing)
{
    // The library crashed on these (a token of negative length) or looped for ever.
    const std::string broken[] {
        RawOsc::message ("/a/\xaf", ",").bytes,
        RawOsc::message ("/a\x80\x80\xaf", ",ffff").f (1).f (0).f (0).f (0).bytes,
        RawOsc::message ("/bridge/quat\x80\x80\x80\xaf", ",ffff").f (1).f (0).f (0).f (0).bytes,
        RawOsc::message ("/\xaf\xaf\xaf\xaf\xaf", ",").bytes,
    };

    for (const auto& d : broken)
        EXPECT_EQ (TrackerParser::readDatagram (d.data(), d.size(), InputKey()).event.kind, Event::Kind::nothing) << hex (d);
}
