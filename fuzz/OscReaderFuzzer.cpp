// juce::OSCReceiver parses datagrams with a class in an anonymous namespace of the
// module's source, so this file compiles the module itself (first, as JUCE wants
// its module sources) and runs exactly that parser.
#include <juce_osc/juce_osc.cpp>

#include "logic/output/OscFormat.h"
#include "logic/input/DatagramDispatcher.h"
#include "logic/input/OpentrackParser.h"
#include "tests/support/OscMessageReading.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/JuceFaults.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
    using fuzz::check;
    using Event = TrackerParser::Event;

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

    // The rules for a message the library parsed: a sample only from the two
    // tracker addresses with four or three numbers, a recentre only from the
    // reset address.
    void checkMessageEvent (const juce::OSCMessage& message, const Event& event)
    {
        const auto address = message.getAddressPattern().toString();

        if (event.kind == Event::Kind::reset)
            check (address == OscFormat::trackerResetAddress, "a recentre only from the reset address");

        if (event.kind == Event::Kind::calibrate)
            check (address == OscFormat::trackerCalibrateAddress, "a calibration only from the calibrate address");

        if (event.kind == Event::Kind::sample)
        {
            const auto count = address == OscFormat::trackerAddress ? 4 : (address == OscFormat::trackerYprAddress ? 3 : -1);
            check (message.size() == count, "a sample only from four or three arguments at a tracker address");

            for (const auto& arg : message)
                check (arg.isFloat32() || arg.isInt32(), "a sample only from numbers");
        }

        if (address == OscFormat::trackerResetAddress)
            check (event.kind == Event::Kind::reset, "the reset address always recentres");

        if (address == OscFormat::trackerCalibrateAddress)
            check (event.kind == Event::Kind::calibrate, "the calibrate address always starts the calibration");
    }

    // A message at one of the tracker input's addresses, compared as the library's
    // strings compare.
    bool isForTracker (const juce::OSCMessage& message)
    {
        const auto address = message.getAddressPattern().toString();
        return address == OscFormat::trackerAddress || address == OscFormat::trackerYprAddress
            || address == OscFormat::trackerResetAddress || address == OscFormat::trackerCalibrateAddress;
    }

    // A bundle's first message, through nested bundles' first elements.
    const juce::OSCMessage* firstMessage (const juce::OSCBundle& bundle)
    {
        if (bundle.isEmpty())
            return nullptr;

        return bundle[0].isMessage() ? &bundle[0].getMessage() : firstMessage (bundle[0].getBundle());
    }

    // Whom bytes nobody read were meant for: the tracker when the first message they
    // hold (through bundles' first elements, up to its zero byte, without a trailing
    // "/") is at a tracker address, and when they hold no address at all (neither OSC
    // nor opentrack's); another program otherwise.
    bool unreadIsForTracker (const char* data, std::size_t size)
    {
        const std::string bytes (data, size), bundleTag ("#bundle\0", 8);
        std::size_t pos = 0;

        while (bytes.size() >= pos + 20 && bytes.compare (pos, 8, bundleTag) == 0)
            pos += 20;

        const auto end = bytes.find ('\0', pos);

        if (pos >= bytes.size() || bytes[pos] != '/' || end == std::string::npos)
            return true;

        auto address = bytes.substr (pos, end - pos);

        while (address.size() > 1 && address.back() == '/')
            address.pop_back();

        return address == OscFormat::trackerAddress || address == OscFormat::trackerYprAddress
            || address == OscFormat::trackerResetAddress || address == OscFormat::trackerCalibrateAddress;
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

// A whole UDP datagram as it reaches port 8888: OSC, or anything else.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The program reads datagrams itself now (TrackerParser::readDatagram), straight
    // from the bytes received: it must take any bytes, those that break the library
    // included, and mean by the others exactly what the library's reading meant.
    std::array<TrackerParser::Datagram, 3> own;

    for (size_t k = 0; k < own.size(); ++k)
        own[k] = TrackerParser::readDatagram (reinterpret_cast<const char*> (data), size, keys()[k]);

    if (fuzz::juceFaults::breaksOscAddress (data, size))
        return -1;

    const auto received = receive (data, size);
    std::vector<Event> events;

    for (const auto& key : keys())
    {
        // Whom a datagram that gives no event was meant for: the tracker (malformed)
        // or another program. The library dropped one under four bytes unread.
        bool forTracker = size > 0;

        // What TrackerParser::readDatagram does for TrackerInputs, on the UDP input.
        Event event;

        if (received.element.has_value() && received.element->isMessage())
        {
            event = TrackerParser::readOscMessage (received.element->getMessage(), key);
            checkMessageEvent (received.element->getMessage(), event);
            forTracker = isForTracker (received.element->getMessage());
        }
        else if (received.element.has_value() && received.element->isBundle())
        {
            const auto& bundle = received.element->getBundle();
            event = TrackerParser::readOscBundle (bundle, key);

            if (event.kind != Event::Kind::nothing)
                check (! bundle.isEmpty() && bundle[0].isMessage(), "a bundle counts by its first element, a message");

            if (! bundle.isEmpty() && bundle[0].isMessage())
                checkMessageEvent (bundle[0].getMessage(), event);

            const auto* first = firstMessage (bundle);
            forTracker = first != nullptr && isForTracker (*first);
        }
        else if (received.unparsed != nullptr)
        {
            event = TrackerParser::readUnparsedDatagram (received.unparsed, received.size, key);
            forTracker = unreadIsForTracker (received.unparsed, received.size);

            // Neither a message nor a bundle: only opentrack's datagram is read,
            // six finite angles and offsets making a rotation.
            const auto first = received.unparsed[0];

            if (first != '/' && first != '#' && event.kind != Event::Kind::nothing)
            {
                check (received.size == TrackerParser::opentrackDatagramSize && event.kind == Event::Kind::sample,
                       "only opentrack's 48 bytes are read when they are no OSC");
                check (std::abs (norm (event.sample) - 1.0) < 1.0e-9, "opentrack's pose is a rotation");
            }
        }

        const bool malformed = event.kind == Event::Kind::nothing && forTracker;
        const bool other = event.kind == Event::Kind::nothing && ! forTracker && size > 0;

        if (event.kind == Event::Kind::sample)
            checkProcessing (event.sample);

        const auto& mine = own[events.size()];
        check (mine.event.kind == event.kind && std::memcmp (&mine.event.sample, &event.sample, sizeof (Quaternion)) == 0,
               "the program's own reading means what the library's meant");
        check (mine.malformed == malformed, "malformed: for the tracker, but not read");
        check (mine.other == other, "other: another program's OSC");

        events.push_back (event);
    }

    // The key only reorders and negates the four numbers.
    for (const auto& event : events)
    {
        check (event.kind == events.front().kind, "the key never decides whether a datagram is read");

        if (event.kind == Event::Kind::sample)
            check (magnitudes (event.sample) == magnitudes (events.front().sample), "the key only reorders and negates");
    }

    return 0;
}
