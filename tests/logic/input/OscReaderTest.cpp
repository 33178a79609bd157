#include "logic/input/DatagramDispatcher.h"
#include "logic/input/OscReader.h"
#include "support/RawOsc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using Event = TrackerParser::Event;
namespace Osc = TrackerParser::Osc;

namespace
{
RawOsc quat (const std::string& address)
{
    return RawOsc::message (address, ",ffff").f (0.5f).f (-0.5f).f (0.25f).f (1.0f);
}

std::string withByte (std::string bytes, size_t at, char value)
{
    bytes[at] = value;
    return bytes;
}
}

TEST (OscReader, EveryArgumentTypeIsSteppedOverByItsOwnSize)
{
    // Each argument is followed by a float32 that must read as itself: a type stepped
    // over by the wrong size shifts every value after it.
    const auto bytes = RawOsc::message ("/a", ",ifhftfdfsfSfbfcfrfmfTFNI[f]f")
                           .i (-7).f (1)
                           .h (1).f (2)
                           .h (2).f (3)
                           .d (-0.125).f (4)
                           .string ("text").f (5)
                           .string ("sym").f (6)
                           .i (5).raw (std::string ("blob\x01\0\0\0", 8)).f (7)
                           .i ('c').f (8)
                           .i (0x11223344).f (9)
                           .i (0x00904060).f (10)
                           .f (11)
                           .f (12)
                           .bytes;

    const auto message = Osc::Message::read (bytes.data(), bytes.size());
    ASSERT_TRUE (message.has_value()) << hex (bytes);
    EXPECT_EQ (message->address(), "/a");
    EXPECT_EQ (message->typeTags(), "ifhftfdfsfSfbfcfrfmfTFNI[f]f");
    ASSERT_EQ (message->size(), 28u);

    std::vector<char> tags;
    std::vector<double> floats;

    for (const auto argument : *message)
    {
        tags.push_back (argument.typeTag());

        if (argument.typeTag() == 'f')
            floats.push_back (argument.number().value_or (-1));
        else if (argument.typeTag() == 'i')
            EXPECT_EQ (argument.number(), -7.0);
        else if (argument.typeTag() == 'd')
            EXPECT_EQ (argument.number(), -0.125);
        else
            EXPECT_FALSE (argument.number().has_value()) << argument.typeTag() << " is no number here";
    }

    EXPECT_EQ (std::string (tags.begin(), tags.end()), "ifhftfdfsfSfbfcfrfmfTFNI[f]f");
    EXPECT_EQ (floats, (std::vector<double> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
}

TEST (OscReader, EachDatagramIsReadAsOsc10ReadsIt)
{
    enum class Outcome { sample, reset, calibrate, malformed, other, none };

    struct Case
    {
        const char* what;
        std::string bytes;
        Outcome expected;
    };

    const auto reset = RawOsc::message ("/bridge/reset", ",").bytes;
    const auto plain = quat ("/bridge/quat").bytes;
    const auto bundled = RawOsc::bundle ({ quat ("/bridge/quat"), RawOsc::message ("/other", ",i").i (1) }).bytes;

    const Case cases[] = {
        // What correct senders send.
        { "a quaternion", plain, Outcome::sample },
        { "int32 and float64 numbers", RawOsc::message ("/bridge/quat", ",idif").i (1).d (0).i (0).f (0).bytes, Outcome::sample },
        { "three angles", RawOsc::message ("/bridge/ypr", ",ddd").d (30).d (-20).d (10).bytes, Outcome::sample },
        { "a recentre", reset, Outcome::reset },
        { "a recentre without type tags", RawOsc::messageWithoutTypeTags ("/bridge/reset").bytes, Outcome::reset },
        { "a recentre with every argument type",
          RawOsc::message ("/bridge/reset", ",ihdsbTF").i (1).h (2).d (3).string ("x").i (1).raw (std::string ("b\0\0\0", 4))
              .bytes,
          Outcome::reset },
        { "a calibration", RawOsc::message ("/bridge/calibrate", ",N").bytes, Outcome::calibrate },
        { "a bundle, by its first element", bundled, Outcome::sample },
        { "a bundle whose later element is another program's garbage",
          RawOsc::bundle ({ quat ("/bridge/quat"), RawOsc().raw ("abcd") }).bytes, Outcome::sample },
        { "a bundle nested first, at a tracker address", RawOsc::bundle ({ RawOsc::bundle ({ quat ("/bridge/quat") }) }).bytes,
          Outcome::malformed },
        { "an empty bundle", RawOsc::bundle ({}).bytes, Outcome::other },
        { "an empty bundle nested first, then a sample", RawOsc::bundle ({ RawOsc::bundle ({}), quat ("/bridge/quat") }).bytes,
          Outcome::sample },
        { "an empty bundle nested first, then another program's",
          RawOsc::bundle ({ RawOsc::bundle ({}), quat ("/mixer/fader") }).bytes, Outcome::other },
        { "another program's message", quat ("/mixer/fader").bytes, Outcome::other },
        { "another program's address with an odd character", quat ("/bridge/qu t").bytes, Outcome::other },
        { "three numbers at the quaternion's address", RawOsc::message ("/bridge/quat", ",fff").f (1).f (0).f (0).bytes,
          Outcome::malformed },
        { "an int64 among the numbers", RawOsc::message ("/bridge/quat", ",fffh").f (1).f (0).f (0).h (0).bytes,
          Outcome::malformed },

        // Addresses are compared byte for byte: the library trimmed these to tracker addresses.
        { "an address ending in a slash", quat ("/bridge/quat/").bytes, Outcome::other },
        { "an address ending in an overlong slash (C0 AF)", quat ("/bridge/quat\xc0\xaf").bytes, Outcome::other },
        { "an address ending in a stray continuation byte", quat ("/bridge/quat\xad").bytes, Outcome::other },
        { "a recentre at an address ending in a slash", RawOsc::message ("/bridge/reset/", ",").bytes, Outcome::other },
        { "float64 at an address ending in a slash", RawOsc::message ("/bridge/quat/", ",dddd").d (1).d (0).d (0).d (0).bytes,
          Outcome::other },

        // Malformed packets.
        { "a bundle tag with a byte 0x80 for its zero", withByte (bundled, 7, '\x80'), Outcome::malformed },
        { "a bundle tag spelled with an overlong letter", RawOsc().raw ("#bundl\xc1\xa5").raw (bundled.substr (8)).bytes,
          Outcome::malformed },
        { "a bundle with bytes after its last element", bundled + std::string (2, '\0'), Outcome::malformed },
        { "a bundle whose element runs past its end", bundled.substr (0, bundled.size() - 4), Outcome::malformed },
        { "a bundle element whose size is no multiple of four",
          RawOsc::bundle ({ quat ("/bridge/quat").raw ("x") }).bytes, Outcome::malformed },
        { "a bundle element of no bytes", RawOsc::bundle ({ RawOsc(), quat ("/bridge/quat") }).bytes, Outcome::malformed },
        { "a blob longer than the message", RawOsc::message ("/bridge/reset", ",b").i (1000).raw ("abcd").bytes,
          Outcome::malformed },
        { "a blob of negative size", RawOsc::message ("/bridge/reset", ",b").i (-1).bytes, Outcome::malformed },
        { "a type tag OSC does not know", RawOsc::message ("/bridge/quat", ",fffx").f (1).f (0).f (0).f (0).bytes,
          Outcome::malformed },
        { "a string argument without its zero", RawOsc::message ("/bridge/reset", ",s").raw ("abcd").bytes, Outcome::malformed },
        { "a string argument's padding not zero", RawOsc::message ("/bridge/reset", ",s").raw (std::string ("ab\0x", 4)).bytes,
          Outcome::malformed },
        { "an address's padding not zero", withByte (plain, 14, 'x'), Outcome::malformed },
        { "type tags without their padding", std::string ("/bridge/reset\0\0\0,", 17), Outcome::malformed },
        { "type tags without a comma", RawOsc::message ("/bridge/reset", "f").f (1).bytes, Outcome::malformed },
        { "an argument cut short", plain.substr (0, plain.size() - 2), Outcome::malformed },
        { "bytes after the last argument", plain + std::string (4, '\0'), Outcome::malformed },
        { "an address without its end", "/bridge/quat", Outcome::malformed },
        { "a message of four bytes, another address", std::string ("/b\0\0", 4), Outcome::other },
        { "broken OSC at another address", RawOsc::message ("/mixer/fader", ",ff").f (0.5f).bytes, Outcome::other },
        { "three bytes", "/a\0", Outcome::malformed },
        { "an empty datagram", "", Outcome::none },
    };

    for (const auto& c : cases)
    {
        const auto d = TrackerParser::readDatagram (c.bytes.data(), c.bytes.size(), InputKey());
        auto outcome = Outcome::none;

        if (d.event.kind == Event::Kind::sample)
            outcome = Outcome::sample;
        else if (d.event.kind == Event::Kind::reset)
            outcome = Outcome::reset;
        else if (d.event.kind == Event::Kind::calibrate)
            outcome = Outcome::calibrate;
        else if (d.malformed)
            outcome = Outcome::malformed;
        else if (d.other)
            outcome = Outcome::other;

        EXPECT_EQ ((int) outcome, (int) c.expected) << c.what << ": " << hex (c.bytes);
        EXPECT_FALSE (d.malformed && d.other) << c.what;
    }

    // A bundle's sample is its first message's, taken at its values.
    const auto first = TrackerParser::readDatagram (bundled.data(), bundled.size(), InputKey());
    const auto alone = TrackerParser::readDatagram (plain.data(), plain.size(), InputKey());
    ASSERT_EQ (first.event.kind, Event::Kind::sample);
    EXPECT_EQ (first.event.sample.w, 0.5);
    EXPECT_EQ (first.event.sample.x, -0.5);
    EXPECT_EQ (first.event.sample.y, 0.25);
    EXPECT_EQ (first.event.sample.z, 1.0);
    EXPECT_EQ (std::memcmp (&first.event.sample, &alone.event.sample, sizeof (Quaternion)), 0);
}

TEST (OscReader, BundlesNestedThousandsDeepAreReadWithoutRecursion)
{
    // Each level adds 20 bytes: a 64 KiB datagram nests about 3000 deep.
    auto bytes = quat ("/bridge/quat").bytes;

    for (int depth = 0; depth < 3000; ++depth)
    {
        RawOsc element;
        element.bytes = bytes;
        bytes = RawOsc::bundle ({ element }).bytes;
    }

    const auto d = TrackerParser::readDatagram (bytes.data(), bytes.size(), InputKey());
    EXPECT_EQ (d.event.kind, Event::Kind::nothing);
    EXPECT_TRUE (d.malformed) << "a tracker address, nested: for the tracker, not read";
}
