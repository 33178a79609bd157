#include "logic/config/EngineSettings.h"
#include "logic/input/DatagramDispatcher.h"
#include "logic/input/OpentrackParser.h"
#include "logic/input/SerialLineParser.h"
#include "support/RawOsc.h"
#include "support/OscMessageReading.h"
#include "support/TrackerReadings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using Event = TrackerParser::Event;
using namespace TrackerReadings;

// The tracker's datagrams: OSC messages and bundles, raw OSC and opentrack's bytes.
// Keys are InputKeyTest's, serial lines SerialLineParserTest's.

//==============================================================================
namespace
{
juce::OSCMessage messageOf (const juce::String& address, std::initializer_list<juce::OSCArgument> args)
{
    juce::OSCMessage m { juce::OSCAddressPattern (address) };

    for (const auto& a : args)
        m.addArgument (a);

    return m;
}
}

TEST (OscTrackerMessages, NumbersOfEveryOscTypeCountByTheirValue)
{
    using A = juce::OSCArgument;
    const auto wFirst = keyOf (InputKeys::wFirst);

    struct Case
    {
        const char* what;
        juce::OSCMessage message;
        const char* key;
        Quaternion expected;
    };

    const Case cases[] = {
        { "four float32", messageOf ("/bridge/quat", { A (0.5f), A (-0.25f), A (1.0f), A (2.0f) }), InputKeys::wFirst,
          { 0.5, -0.25, 1.0, 2.0 } },
        { "four int32", messageOf ("/bridge/quat", { A (1), A (0), A (0), A (0) }), InputKeys::wFirst, { 1, 0, 0, 0 } },
        { "an int32 1 for w", messageOf ("/bridge/quat", { A (1), A (0.0f), A (0.0f), A (0.0f) }), InputKeys::wFirst,
          { 1, 0, 0, 0 } },
        { "int32 and float32 mixed", messageOf ("/bridge/quat", { A (0.5f), A (-3), A (7), A (0.125f) }),
          InputKeys::wFirst, { 0.5, -3, 7, 0.125 } },
        { "w last", messageOf ("/bridge/quat", { A (0.1f), A (0.2f), A (0.3f), A (0.9f) }), InputKeys::wLast,
          { 0.9f, 0.1f, 0.2f, 0.3f } },
    };

    for (const auto& c : cases)
    {
        const auto event = TrackerParser::readOscMessage (c.message, keyOf (c.key));
        ASSERT_EQ (event.kind, Event::Kind::sample) << c.what;
        EXPECT_TRUE (same (event.sample, c.expected)) << c.what;
    }

    // Three numbers at "/bridge/ypr", in degrees and the program's own convention.
    for (const auto& m : { messageOf ("/bridge/ypr", { A (30.0f), A (-20.0f), A (10.0f) }),
                           messageOf ("/bridge/ypr", { A (30), A (-20), A (10) }) })
    {
        const auto event = TrackerParser::readOscMessage (m, wFirst);
        ASSERT_EQ (event.kind, Event::Kind::sample);
        EXPECT_TRUE (readsAs (event.sample, 30, -20, 10));
    }

    // "/bridge/reset" recentres whatever it carries.
    for (const auto& m : { messageOf ("/bridge/reset", {}), messageOf ("/bridge/reset", { A (juce::String ("now")) }),
                           messageOf ("/bridge/reset", { A (1.0f), A (0.0f), A (0.0f), A (0.0f) }) })
        EXPECT_EQ (TrackerParser::readOscMessage (m, wFirst).kind, Event::Kind::reset);

    // "/bridge/calibrate" starts the mounting calibration, whatever it carries too.
    for (const auto& m : { messageOf ("/bridge/calibrate", {}), messageOf ("/bridge/calibrate", { A (1.0f) }) })
        EXPECT_EQ (TrackerParser::readOscMessage (m, wFirst).kind, Event::Kind::calibrate);
}

TEST (OscTrackerMessages, OtherTypesCountsAndAddressesGiveNothing)
{
    using A = juce::OSCArgument;

    struct Case
    {
        const char* what;
        juce::OSCMessage message;
    };

    const Case cases[] = {
        { "a string", messageOf ("/bridge/quat", { A (1.0f), A (juce::String ("0")), A (0.0f), A (0.0f) }) },
        { "a blob", messageOf ("/bridge/quat", { A (1.0f), A (0.0f), A (juce::MemoryBlock (4, true)), A (0.0f) }) },
        { "a colour", messageOf ("/bridge/quat", { A (1.0f), A (0.0f), A (0.0f), A (juce::OSCColour { 0, 0, 0, 0 }) }) },
        { "three numbers", messageOf ("/bridge/quat", { A (1.0f), A (0.0f), A (0.0f) }) },
        { "five numbers", messageOf ("/bridge/quat", { A (1.0f), A (0.0f), A (0.0f), A (0.0f), A (0.0f) }) },
        { "letter case", messageOf ("/Bridge/Quat", { A (1.0f), A (0.0f), A (0.0f), A (0.0f) }) },
        { "extra segment", messageOf ("/bridge/quat/x", { A (1.0f), A (0.0f), A (0.0f), A (0.0f) }) },
        { "pattern that would match", messageOf ("/bridge/qua?", { A (1.0f), A (0.0f), A (0.0f), A (0.0f) }) },
        { "angles, four of them", messageOf ("/bridge/ypr", { A (1.0f), A (0.0f), A (0.0f), A (0.0f) }) },
        { "angles, two of them", messageOf ("/bridge/ypr", { A (1.0f), A (0.0f) }) },
        { "angles with a string", messageOf ("/bridge/ypr", { A (1.0f), A (0.0f), A (juce::String ("0")) }) },
        { "reset, another address", messageOf ("/bridge/reset/now", {}) },
        { "calibrate, another address", messageOf ("/bridge/calibrate/now", {}) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TrackerParser::readOscMessage (c.message, InputKey()).kind, Event::Kind::nothing) << c.what;
}

TEST (OscTrackerMessages, BundlesCountByTheirFirstMessageThatMeansSomething)
{
    using A = juce::OSCArgument;
    const auto first = messageOf ("/bridge/quat", { A (1.0f), A (0.0f), A (0.0f), A (0.0f) });
    const auto second = messageOf ("/bridge/quat", { A (0.0f), A (1.0f), A (0.0f), A (0.0f) });

    juce::OSCBundle two;
    two.addElement (first);
    two.addElement (second);
    const auto event = TrackerParser::readOscBundle (two, InputKey());
    ASSERT_EQ (event.kind, Event::Kind::sample);
    EXPECT_TRUE (same (event.sample, { 1, 0, 0, 0 }));

    juce::OSCBundle resetFirst;
    resetFirst.addElement (messageOf ("/bridge/reset", {}));
    resetFirst.addElement (first);
    EXPECT_EQ (TrackerParser::readOscBundle (resetFirst, InputKey()).kind, Event::Kind::reset);

    juce::OSCBundle otherFirst;
    otherFirst.addElement (messageOf ("/other", { A (1.0f) }));
    otherFirst.addElement (second);
    const auto afterOther = TrackerParser::readOscBundle (otherFirst, InputKey());
    ASSERT_EQ (afterOther.kind, Event::Kind::sample) << "a sample after another program's message";
    EXPECT_TRUE (same (afterOther.sample, { 0, 1, 0, 0 }));

    // A nested bundle is not read; the message after it is.
    juce::OSCBundle nested;
    nested.addElement (two);
    nested.addElement (second);
    const auto afterNested = TrackerParser::readOscBundle (nested, InputKey());
    ASSERT_EQ (afterNested.kind, Event::Kind::sample);
    EXPECT_TRUE (same (afterNested.sample, { 0, 1, 0, 0 }));

    juce::OSCBundle onlyNested;
    onlyNested.addElement (two);
    EXPECT_EQ (TrackerParser::readOscBundle (onlyNested, InputKey()).kind, Event::Kind::nothing);

    EXPECT_EQ (TrackerParser::readOscBundle (juce::OSCBundle(), InputKey()).kind, Event::Kind::nothing);
}

//==============================================================================
namespace
{
Event readRaw (const std::string& bytes, const InputKey& key = {})
{
    return TrackerParser::readDatagram (bytes.data(), bytes.size(), key).event;
}
}

TEST (RawDatagrams, OscTheLibraryDoesNotReadIsReadHere)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        Quaternion expected;
    };

    const Case cases[] = {
        { "four float64", RawOsc::message ("/bridge/quat", ",dddd").d (0.1).d (-0.2).d (0.3).d (0.9).bytes,
          { 0.1, -0.2, 0.3, 0.9 } },
        { "float64, float32 and int32", RawOsc::message ("/bridge/quat", ",dfid").d (0.1).f (0.5f).i (-2).d (1e-3).bytes,
          { 0.1, 0.5, -2, 1e-3 } },
        { "a bundle's first message", RawOsc::bundle ({ RawOsc::message ("/bridge/quat", ",dddd").d (1).d (0).d (0).d (0),
                                                        RawOsc::message ("/bridge/quat", ",ffff").f (0).f (1).f (0).f (0) })
                                          .bytes,
          { 1, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        const auto event = readRaw (c.bytes);
        ASSERT_EQ (event.kind, Event::Kind::sample) << c.what;
        EXPECT_TRUE (same (event.sample, c.expected)) << c.what;
    }

    const auto wLast = readRaw (RawOsc::message ("/bridge/quat", ",dddd").d (0.1).d (0.2).d (0.3).d (0.9).bytes,
                                keyOf (InputKeys::wLast));
    ASSERT_EQ (wLast.kind, Event::Kind::sample);
    EXPECT_TRUE (same (wLast.sample, { 0.9, 0.1, 0.2, 0.3 }));

    const auto angles = readRaw (RawOsc::message ("/bridge/ypr", ",ddd").d (-45).d (15).d (5).bytes);
    ASSERT_EQ (angles.kind, Event::Kind::sample);
    EXPECT_TRUE (readsAs (angles.sample, -45, 15, 5));

    for (const auto& reset : { RawOsc::message ("/bridge/reset", ",T").bytes, RawOsc::message ("/bridge/reset", ",hd").h (1).d (2).bytes,
                               RawOsc::messageWithoutTypeTags ("/bridge/reset").bytes })
        EXPECT_EQ (readRaw (reset).kind, Event::Kind::reset);

    EXPECT_EQ (readRaw (RawOsc::message ("/bridge/calibrate", ",d").d (1).bytes).kind, Event::Kind::calibrate);

    const std::string nothing[] = {
        RawOsc::message ("/bridge/quat", ",dddh").d (1).d (0).d (0).h (0).bytes,           // int64 is no number here
        RawOsc::message ("/bridge/quat", ",dddT").d (1).d (0).d (0).bytes,
        RawOsc::message ("/bridge/quat", ",ddd").d (1).d (0).d (0).bytes,
        RawOsc::message ("/bridge/quat", ",dddd").d (1).d (0).d (0).f (0).bytes,           // cut short
        RawOsc::message ("/bridge/quat", ",dddd").d (1).d (0).d (0).d (0).raw (std::string (4, '\0')).bytes,   // too long
        RawOsc::message ("/bridge/quat", ",ddxd").d (1).d (0).d (0).d (0).bytes,           // no OSC type
        RawOsc::message ("bridge/quat", ",dddd").d (1).d (0).d (0).d (0).bytes,            // no slash
        RawOsc::message ("/bridge/quat", "dddd").d (1).d (0).d (0).d (0).bytes,            // no comma
        std::string ("/bridge/quat\0\0\0x,dddd", 21),                                      // padding not zero
        RawOsc::bundle ({ RawOsc::bundle ({ RawOsc::message ("/bridge/quat", ",dddd").d (1).d (0).d (0).d (0) }) }).bytes,
        RawOsc::bundle ({}).bytes,
        std::string ("#bundle\0\0\0\0\0\0\0\0\1\0\0\0\x40", 20),                           // element larger than the bundle
        "garbage!",
        "",
    };

    for (const auto& bytes : nothing)
        EXPECT_EQ (readRaw (bytes).kind, Event::Kind::nothing) << describe (bytes);
}

TEST (RawDatagrams, FortyEightBytesThatAreNotOscAreOpentrack)
{
    const auto pose = readRaw (opentrackDatagram (1.5, -2.0, 30.0, 25.0, -10.0, 5.0));
    ASSERT_EQ (pose.kind, Event::Kind::sample);
    EXPECT_TRUE (same (pose.sample, TrackerParser::fromOpentrack (25.0, -10.0, 5.0)));

    // Position does not matter, and the input key is not used.
    const auto elsewhere = readRaw (opentrackDatagram (-80.0, 4.0, 1e6, 25.0, -10.0, 5.0), keyOf (InputKeys::wLast));
    ASSERT_EQ (elsewhere.kind, Event::Kind::sample);
    EXPECT_TRUE (same (elsewhere.sample, pose.sample));

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    for (const auto& bytes : { opentrackDatagram (nan, 0, 0, 10, 0, 0), opentrackDatagram (0, 0, -inf, 10, 0, 0),
                               opentrackDatagram (0, 0, 0, inf, 0, 0), opentrackDatagram (0, 0, 0, 10, nan, 0),
                               opentrackDatagram (0, 0, 0, 10, 0, -inf),
                               opentrackDatagram (0, 0, 0, 10, 0, 0).substr (0, 47),
                               opentrackDatagram (0, 0, 0, 10, 0, 0) + std::string (1, '\0') })
        EXPECT_EQ (readRaw (bytes).kind, Event::Kind::nothing) << bytes.size() << " bytes";

    // Forty-eight bytes that are OSC are read as OSC.
    const auto osc = RawOsc::message ("/bridge/quat", ",ffdd").f (1).f (0).d (0).d (0).bytes;
    ASSERT_EQ (osc.size(), TrackerParser::opentrackDatagramSize);
    const auto asOsc = readRaw (osc);
    ASSERT_EQ (asOsc.kind, Event::Kind::sample);
    EXPECT_TRUE (same (asOsc.sample, { 1, 0, 0, 0 }));

    const auto other = RawOsc::message ("/other", ",dddd").d (1).d (0).d (0).d (0).bytes;
    ASSERT_EQ (other.size(), TrackerParser::opentrackDatagramSize);
    EXPECT_EQ (readRaw (other).kind, Event::Kind::nothing);
}

//==============================================================================
TEST (Datagrams, EachIsASampleAResetMalformedOrAnotherProgramsMessage)
{
    enum class Outcome { sample, reset, calibrate, malformed, other, none };

    struct Case
    {
        const char* what;
        std::string bytes;
        Outcome expected;
    };

    const auto quat = [] (const std::string& address)
    {
        return RawOsc::message (address, ",ffff").f (1).f (0).f (0).f (0);
    };

    // opentrack's six doubles with the first byte changed to what OSC begins with.
    const auto beginningWith = [] (const std::string& start)
    {
        auto bytes = opentrackDatagram (1.5, 0, 0, 30, 10, 5);
        return start + bytes.substr (start.size());
    };

    const Case cases[] = {
        { "a quaternion", quat ("/bridge/quat").bytes, Outcome::sample },
        { "three angles", RawOsc::message ("/bridge/ypr", ",fff").f (30).f (10).f (5).bytes, Outcome::sample },
        { "float64, which the library does not read", RawOsc::message ("/bridge/quat", ",dddd").d (1).d (0).d (0).d (0).bytes,
          Outcome::sample },
        { "a bundle's first message", RawOsc::bundle ({ quat ("/bridge/quat") }).bytes, Outcome::sample },
        { "opentrack's datagram", opentrackDatagram (1.5, -2, 30, 25, -10, 5), Outcome::sample },
        { "a recentre", RawOsc::message ("/bridge/reset", ",").bytes, Outcome::reset },
        { "a recentre with arguments", RawOsc::message ("/bridge/reset", ",s").string ("now").bytes, Outcome::reset },
        { "a calibration", RawOsc::message ("/bridge/calibrate", ",").bytes, Outcome::calibrate },

        // For the tracker, but not what it reads.
        { "three numbers at the quaternion's address", RawOsc::message ("/bridge/quat", ",fff").f (1).f (0).f (0).bytes,
          Outcome::malformed },
        { "a string among the angles", RawOsc::message ("/bridge/ypr", ",ffs").f (1).f (0).string ("x").bytes,
          Outcome::malformed },
        { "a quaternion cut short", RawOsc::message ("/bridge/quat", ",ffff").f (1).f (0).bytes, Outcome::malformed },
        { "a recentre with broken type tags", RawOsc::message ("/bridge/reset", "ff").bytes, Outcome::malformed },
        { "a calibration with broken type tags", RawOsc::message ("/bridge/calibrate", "ff").bytes, Outcome::malformed },
        { "a float64 quaternion at a trailing slash, another address",
          RawOsc::message ("/bridge/quat/", ",dddd").d (1).d (0).d (0).d (0).bytes, Outcome::other },
        { "a tracker message in a nested bundle", RawOsc::bundle ({ RawOsc::bundle ({ quat ("/bridge/quat") }) }).bytes,
          Outcome::malformed },
        { "opentrack's datagram with a value not finite",
          opentrackDatagram (0, 0, 0, std::numeric_limits<double>::quiet_NaN(), 0, 0), Outcome::malformed },
        { "opentrack's datagram cut short", opentrackDatagram (0, 0, 0, 30, 10, 5).substr (0, 40), Outcome::malformed },
        { "text", "hello, tracker", Outcome::malformed },
        { "three bytes", "abc", Outcome::malformed },
        { "an address without its end", "/bridge/quat", Outcome::malformed },
        { "a bundle cut short", std::string ("#bundle\0\0\0\0\0", 12), Outcome::malformed },

        // 48 bytes that open as OSC are never six doubles; six doubles whose first byte
        // is a slash still are.
        { "opentrack's datagram beginning with a slash", beginningWith ("/"), Outcome::sample },
        { "48 bytes opening as OSC at no tracker address",
          beginningWith (std::string ("/x\0\0,", 5)), Outcome::other },
        { "48 bytes beginning with a bundle's tag", beginningWith ("#bundle"), Outcome::malformed },
        { "48 bytes of broken OSC at a tracker address",
          RawOsc::message ("/bridge/quat", ",fff").f (1).f (0).f (0).raw (std::string (12, '\x01')).bytes, Outcome::malformed },

        // Another program's OSC on the same port.
        { "another address", quat ("/other/quat").bytes, Outcome::other },
        { "another address with float64", RawOsc::message ("/mixer/fader", ",d").d (0.5).bytes, Outcome::other },
        { "another address, cut short", RawOsc::message ("/mixer/fader", ",ff").f (0.5).bytes, Outcome::other },
        { "48 bytes of OSC at another address", RawOsc::message ("/other", ",dddd").d (1).d (0).d (0).d (0).bytes,
          Outcome::other },
        { "a bundle for another program", RawOsc::bundle ({ quat ("/other"), quat ("/mixer") }).bytes, Outcome::other },
        { "a bundle with the tracker's sample after another program's",
          RawOsc::bundle ({ quat ("/other"), quat ("/bridge/quat") }).bytes, Outcome::sample },
        { "an empty bundle", RawOsc::bundle ({}).bytes, Outcome::other },
        { "an address the library refuses", quat ("/bridge/qu t").bytes, Outcome::other },

        { "an empty datagram", "", Outcome::none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (const auto& key : { InputKey(), keyOf (InputKeys::wLast) })
        {
            const auto d = TrackerParser::readDatagram (c.bytes.data(), c.bytes.size(), key);
            auto outcome = Outcome::none;

            if (d.event.kind == Event::Kind::sample)
                outcome = Outcome::sample;
            else if (d.event.kind == Event::Kind::reset)
                outcome = Outcome::reset;
            else if (d.event.kind == Event::Kind::calibrate)
                outcome = Outcome::calibrate;

            EXPECT_FALSE (d.malformed && d.other);
            EXPECT_EQ (outcome != Outcome::none, ! d.malformed && ! d.other && c.expected != Outcome::none);

            if (d.malformed)
                outcome = Outcome::malformed;
            else if (d.other)
                outcome = Outcome::other;

            EXPECT_EQ ((int) outcome, (int) c.expected);
        }
    }
}
