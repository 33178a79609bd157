// juce::OSCReceiver parses datagrams with a class in an anonymous namespace of the
// module's source, so this file compiles the module itself (first, as JUCE wants
// its module sources) and runs exactly that parser.
#include <juce_osc/juce_osc.cpp>

#include "engine/OscFormat.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/JuceFaults.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace
{
    using fuzz::check;

    // What the receiver's thread does with one datagram before the realtime
    // listeners see it (OSCReceiver::Pimpl::run and handleBuffer): each is read
    // into the same 65535-byte buffer, shorter ones than four bytes are dropped,
    // a format error drops the datagram, and any other exception would escape
    // the thread.
    //
    // The parser reads one byte past a datagram's end when a bundle element
    // announces a negative size (JUCE checks the size as a signed number after
    // turning it into an unsigned one). In the receiver that byte lies inside
    // its buffer, so the same buffer is used here, cleared behind each datagram
    // so that every run sees the same bytes.
    std::optional<juce::OSCBundle::Element> parseDatagram (const std::uint8_t* datagram, std::size_t datagramSize)
    {
        constexpr std::size_t bufferSize = 65535;
        static std::vector<char> buffer (bufferSize);
        static std::size_t used = 0;

        std::fill (buffer.begin(), buffer.begin() + (std::ptrdiff_t) used, 0);
        const auto size = std::min (datagramSize, bufferSize);
        std::copy (datagram, datagram + size, buffer.begin());
        used = size;

        if (size < 4)
            return std::nullopt;

        juce::OSCInputStream stream (buffer.data(), size);

        try
        {
            return stream.readElementWithKnownSize (size);
        }
        catch (const juce::OSCFormatError&)
        {
            return std::nullopt;
        }
    }

    bool sameValue (double a, double b)
    {
        return a == b || (std::isnan (a) && std::isnan (b));
    }

    void checkMessageSample (const juce::OSCMessage& message, const Quaternion& q)
    {
        check (message.getAddressPattern().toString() == OscFormat::trackerAddress, "a sample only from the tracker address");
        check (message.size() == 4, "a sample only from four arguments");

        const double values[] = { q.w, q.x, q.y, q.z };

        for (int i = 0; i < 4; ++i)
        {
            const auto& arg = message[i];
            check (sameValue (values[i], arg.isFloat32() ? (double) arg.getFloat32() : 0.0),
                   "each component is its float argument, anything else 0");
        }
    }

    // The same steps as Bridge::processSample: a sample either has no direction
    // and is dropped, or gives finite angles in range.
    void checkProcessing (Quaternion q)
    {
        const bool hasDirection = std::isfinite (q.w) && std::isfinite (q.x) && std::isfinite (q.y) && std::isfinite (q.z)
                                   && (q.w != 0.0 || q.x != 0.0 || q.y != 0.0 || q.z != 0.0);

        check (Orientation::normalise (q) == hasDirection, "normalise drops exactly the samples without a direction");

        if (! hasDirection)
            return;

        const auto norm = std::sqrt (q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
        check (std::abs (norm - 1.0) < 1.0e-9, "a normalised sample has length 1");

        const auto angles = Orientation::toEulerAngles (Orientation::relativeTo ({}, q));
        check (std::isfinite (angles.roll) && std::abs (angles.roll) <= 90.001f, "roll within +-90 degrees");
        check (std::isfinite (angles.pitch) && std::abs (angles.pitch) <= 180.001f, "pitch within +-180 degrees");
        check (std::isfinite (angles.yaw) && std::abs (angles.yaw) <= 180.001f, "yaw within +-180 degrees");

        const auto scaled = Orientation::scaleAngle (angles.yaw, -180.0f, 180.0f);
        check (std::isfinite (scaled), "a scaled angle is finite");
    }
}

// A whole UDP datagram as it reaches port 8888, message or bundle.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (fuzz::juceFaults::breaksOscAddress (data, size))
        return -1;

    const auto element = parseDatagram (data, size);

    if (! element.has_value())
        return 0;

    // The realtime listener's two callbacks (Bridge::oscMessageReceived and
    // Bridge::oscBundleReceived).
    std::optional<Quaternion> sample;

    if (element->isMessage())
    {
        const auto& message = element->getMessage();
        sample = OscFormat::readTrackerMessage (message);

        if (sample.has_value())
            checkMessageSample (message, *sample);
    }
    else if (element->isBundle())
    {
        const auto& bundle = element->getBundle();
        sample = OscFormat::readTrackerBundle (bundle);

        if (sample.has_value())
        {
            check (bundle.size() > 0 && bundle[0].isMessage(), "a bundle's sample comes from its first element");
            checkMessageSample (bundle[0].getMessage(), *sample);
        }
    }
    else
    {
        check (false, "a parsed datagram is a message or a bundle");
    }

    if (sample.has_value())
        checkProcessing (*sample);

    return 0;
}
