// juce::OSCReceiver parses datagrams, and juce::OSCSender writes them, with classes in
// anonymous namespaces of the module's source, so this file compiles the module itself
// (first, as JUCE wants its module sources) and runs exactly those.
#include <juce_osc/juce_osc.cpp>

#include "logic/input/TrackerAddresses.h"
#include "logic/input/DatagramDispatcher.h"
#include "logic/input/OpentrackParser.h"
#include "logic/input/OscReader.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/JuceFaults.h"
#include "tests/support/OscLibraryMeaning.h"

#include <algorithm>
#include <array>
#include <optional>
#include <optional>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
    using fuzz::check;
    using Event = TrackerParser::Event;
    using OscLibraryMeaning::firstMessage;
    using OscLibraryMeaning::meaningOf;

    // Every key the Options window offers, so that each datagram is read as each
    // kind of tracker's.
    const std::array<InputKey, 3>& keys()
    {
        static const auto all = []
        {
            std::array<InputKey, 3> k;

            for (size_t i = 0; i < k.size(); ++i)
                k[i] = *InputKey::parse (InputKeys::named[i].key).key;

            return k;
        }();

        return all;
    }

    // What the receiver's thread hands the program for one datagram: the message
    // or bundle its parser read (to the realtime listener), or, after a format
    // error, the bytes themselves (to the format error handler).
    struct Received
    {
        std::optional<juce::OSCBundle::Element> element;
        const char* unparsed = nullptr;
        std::size_t size = 0;
    };

    // OSCReceiver::Pimpl::run and handleBuffer: each datagram is read into the same
    // 65535-byte buffer, shorter ones than four bytes are dropped, a format error
    // goes to the handler, and any other exception would escape the thread.
    //
    // The parser reads one byte past a datagram's end when a bundle element
    // announces a negative size (JUCE checks the size as a signed number after
    // turning it into an unsigned one). In the receiver that byte lies inside its
    // buffer, so the same buffer is used here, cleared behind each datagram so
    // that every run sees the same bytes.
    Received receive (const std::uint8_t* datagram, std::size_t datagramSize)
    {
        constexpr std::size_t bufferSize = 65535;
        static std::vector<char> buffer (bufferSize);
        static std::size_t used = 0;

        std::fill (buffer.begin(), buffer.begin() + (std::ptrdiff_t) used, 0);
        const auto size = std::min (datagramSize, bufferSize);
        std::copy (datagram, datagram + size, buffer.begin());
        used = size;

        if (size < 4)
            return {};

        juce::OSCInputStream stream (buffer.data(), size);

        try
        {
            return { stream.readElementWithKnownSize (size) };
        }
        catch (const juce::OSCFormatError&)
        {
            return { std::nullopt, buffer.data(), size };
        }
    }

    double norm (const Quaternion& q)
    {
        return std::sqrt (q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    }

    // The sizes of the four components, in order: a key permutes and negates them.
    std::array<std::pair<bool, double>, 4> magnitudes (const Quaternion& q)
    {
        std::array<std::pair<bool, double>, 4> m;
        const double v[] = { q.w, q.x, q.y, q.z };

        for (size_t i = 0; i < 4; ++i)
            m[i] = { std::isnan (v[i]), std::isnan (v[i]) ? 0.0 : std::abs (v[i]) };

        std::sort (m.begin(), m.end());
        return m;
    }

    // A message at one of the tracker input's addresses, compared as the library's
    // strings compare.
    bool isForTracker (const juce::OSCMessage& message)
    {
        const auto address = message.getAddressPattern().toString();
        return address == TrackerAddresses::quat || address == TrackerAddresses::ypr
            || address == TrackerAddresses::reset || address == TrackerAddresses::calibrate;
    }

    // The library's reading of what it parsed: a message by its meaning, a bundle by
    // the first message directly in it that means something; what gives no event is
    // malformed when one of those messages, or its first message, is at a tracker
    // address, other otherwise.
    TrackerParser::Datagram libraryReading (const juce::OSCBundle::Element& element, const InputKey& key)
    {
        Event event;
        const juce::OSCMessage* first = nullptr;
        bool atTracker = false;

        if (element.isMessage())
        {
            first = &element.getMessage();
            event = meaningOf (*first, key);
        }
        else
        {
            const auto& bundle = element.getBundle();
            first = firstMessage (bundle);

            for (const auto& inner : bundle)
            {
                if (! inner.isMessage())
                    continue;

                event = meaningOf (inner.getMessage(), key);
                atTracker = atTracker || isForTracker (inner.getMessage());

                if (event.kind != Event::Kind::nothing)
                    break;
            }
        }

        if (event.kind != Event::Kind::nothing)
            return { event };

        TrackerParser::Datagram reading;
        reading.malformed = atTracker || (first != nullptr && isForTracker (*first));
        reading.other = ! reading.malformed;
        return reading;
    }

    // Whether the bytes are what a correct sender sends for what the library read:
    // its own sender writes them back byte for byte, and the first message's address
    // is ASCII, as OSC's strings are (the library compares its strings by the
    // characters it decodes, an overlong "t" as "t").
    bool isCorrectSendersDatagram (const juce::OSCBundle::Element& element, const char* data, std::size_t size)
    {
        juce::OSCOutputStream written;
        const auto ok = element.isMessage() ? written.writeMessage (element.getMessage())
                                            : written.writeBundle (element.getBundle());

        if (! ok || written.getDataSize() != size || std::memcmp (written.getData(), data, size) != 0)
            return false;

        const auto* first = element.isMessage() ? &element.getMessage() : firstMessage (element.getBundle());

        if (first != nullptr)
            for (const auto* c = first->getAddressPattern().toString().toRawUTF8(); *c != 0; ++c)
                if ((std::uint8_t) *c >= 0x80)
                    return false;

        return true;
    }

    // The same steps as TrackingEngine::processSample: a sample either has no direction
    // and is dropped, or gives finite angles in range.
    void checkProcessing (Quaternion q)
    {
        // Huge or tiny float64 arguments can make the norm overflow or vanish.
        const auto length = norm (q);
        const bool hasDirection = std::isfinite (length) && length != 0.0;

        check (Orientation::normalise (q) == hasDirection, "normalise drops exactly the samples without a direction");

        if (! hasDirection)
            return;

        check (std::abs (norm (q) - 1.0) < 1.0e-9, "a normalised sample has length 1");

        const auto angles = Orientation::toEulerAngles (Orientation::relativeTo ({}, q));
        check (std::isfinite (angles.roll) && std::abs (angles.roll) <= 90.001f, "roll within +-90 degrees");
        check (std::isfinite (angles.pitch) && std::abs (angles.pitch) <= 180.001f, "pitch within +-180 degrees");
        check (std::isfinite (angles.yaw) && std::abs (angles.yaw) <= 180.001f, "yaw within +-180 degrees");
        check (std::isfinite (Orientation::scaleAngle (angles.yaw, -180.0f, 180.0f)), "a scaled angle is finite");
    }
}

bool sameEvent (const Event& a, const Event& b)
{
    return a.kind == b.kind && std::memcmp (&a.sample, &b.sample, sizeof (Quaternion)) == 0;
}

// A whole UDP datagram as it reaches port 8888: OSC, or anything else.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The program reads datagrams itself (TrackerParser::readDatagram), straight from
    // the bytes received: it must take any bytes, those that break the library
    // included, and mean by every datagram a correct sender makes what the library's
    // reading meant.
    const auto* bytes = reinterpret_cast<const char*> (data);
    std::array<TrackerParser::Datagram, 3> own;

    for (size_t k = 0; k < own.size(); ++k)
    {
        own[k] = TrackerParser::readDatagram (bytes, size, keys()[k]);
        const auto& d = own[k];

        check (! (d.malformed && d.other), "a datagram is malformed or another program's, not both");
        check ((d.event.kind == Event::Kind::nothing) == (d.malformed || d.other) || size == 0,
               "what gives no event is counted, once");

        if (d.event.kind == Event::Kind::sample)
            checkProcessing (d.event.sample);
    }

    // What the tracker's OSC reading gives, it gives only from its own addresses.
    const auto packet = TrackerParser::Osc::Packet::read (bytes, size);

    if (own[0].event.kind != Event::Kind::nothing && packet.wellFormed)
    {
        // The message that gave it: the datagram's own, or the first directly in its
        // bundle that means something (nested bundles are not read).
        std::optional<TrackerParser::Osc::Message> giving;

        if (size > 0 && bytes[0] == '/')
        {
            giving = packet.firstMessage;
        }
        else
        {
            for (std::size_t pos = 16; pos + 4 <= size && ! giving.has_value();)
            {
                std::size_t elementSize = 0;

                for (std::size_t b = 0; b < 4; ++b)
                    elementSize = (elementSize << 8) | (std::uint8_t) bytes[pos + b];

                const auto* element = bytes + pos + 4;
                pos += 4 + elementSize;

                if (elementSize == 0 || element[0] != '/')
                    continue;

                if (const auto m = TrackerParser::Osc::Message::read (element, elementSize))
                    if (TrackerParser::Osc::interpret (*m, keys()[0]).kind != Event::Kind::nothing)
                        giving = m;
            }
        }

        check (giving.has_value(), "an event only from a message the datagram holds, not from a nested bundle");
        check (sameEvent (TrackerParser::Osc::interpret (*giving, keys()[0]), own[0].event),
               "the event is the first meaningful message's");
        const auto address = giving->address();
        const auto count = giving->size();

        if (own[0].event.kind == Event::Kind::reset)
            check (address == TrackerAddresses::reset, "a recentre only from the reset address");

        if (own[0].event.kind == Event::Kind::calibrate)
            check (address == TrackerAddresses::calibrate, "a calibration only from the calibrate address");

        if (own[0].event.kind == Event::Kind::sample)
        {
            check ((address == TrackerAddresses::quat && count == 4)
                       || (address == TrackerAddresses::ypr && count == 3),
                   "a sample only from four or three arguments at a tracker address");

            for (const auto argument : *giving)
                check (argument.number().has_value(), "a sample only from numbers");
        }
    }

    // Only opentrack's 48 bytes are read when they are no OSC, six finite angles and
    // offsets making a rotation.
    if (own[0].event.kind != Event::Kind::nothing && ! packet.wellFormed)
    {
        check (size == TrackerParser::opentrackDatagramSize && ! TrackerParser::Osc::opensAsOsc (bytes, size)
                   && own[0].event.kind == Event::Kind::sample,
               "only opentrack's 48 bytes are read when they are no OSC");
        check (std::abs (norm (own[0].event.sample) - 1.0) < 1.0e-9, "opentrack's pose is a rotation");
    }

    // The key only reorders and negates the four numbers.
    for (const auto& d : own)
    {
        check (d.event.kind == own.front().event.kind && d.malformed == own.front().malformed && d.other == own.front().other,
               "the key never decides whether a datagram is read");

        if (d.event.kind == Event::Kind::sample)
            check (magnitudes (d.event.sample) == magnitudes (own.front().event.sample), "the key only reorders and negates");
    }

    if (fuzz::juceFaults::breaksOscAddress (data, size))
        return 0;

    // The library's reading, for what it parsed: a correct sender's datagram means the
    // same to both, and any event the program reads is the library's too.
    const auto received = receive (data, size);

    if (! received.element.has_value())
        return 0;

    const bool correct = isCorrectSendersDatagram (*received.element, bytes, size);

    for (size_t k = 0; k < own.size(); ++k)
    {
        const auto library = libraryReading (*received.element, keys()[k]);

        if (correct)
        {
            check (sameEvent (own[k].event, library.event), "a correct sender's datagram means what the library's reading meant");
            check (own[k].malformed == library.malformed && own[k].other == library.other,
                   "a correct sender's datagram is counted as the library's reading counted it");
        }

        if (own[k].event.kind != Event::Kind::nothing && packet.wellFormed)
            check (sameEvent (own[k].event, library.event), "an event the program reads is the library's reading's too");
    }

    return 0;
}
