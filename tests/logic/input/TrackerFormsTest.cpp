#include "logic/config/TrackersFile.h"
#include "logic/input/DatagramDispatcher.h"
#include "logic/input/OscPattern.h"
#include "support/RawOsc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using Event = TrackerParser::Event;

namespace
{
// A table of forms from the entries of a trackers.xml, every one of them read.
TrackerForms formsOf (const char* entries)
{
    const auto root = juce::parseXML (juce::String ("<trackers>") + entries + "</trackers>");
    EXPECT_NE (root, nullptr);
    auto reading = TrackersFile::readRoot (*root);
    EXPECT_TRUE (reading.problems.isEmpty()) << reading.problems.joinIntoString ("\n");
    return TrackerForms (std::move (reading.forms));
}

TrackerParser::Datagram readWith (const TrackerForms& forms, const std::string& bytes)
{
    return TrackerParser::readDatagram (bytes.data(), bytes.size(), InputKey(), &forms);
}

void expectNear (const Quaternion& a, const Quaternion& b, const char* what)
{
    // The same rotation whatever the sign.
    const auto dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    EXPECT_NEAR (std::abs (dot), 1.0, 1e-9) << what << ": " << a.w << " " << a.x << " " << a.y << " " << a.z
                                            << " against " << b.w << " " << b.x << " " << b.y << " " << b.z;
}

Quaternion unit (double w, double x, double y, double z)
{
    const auto n = std::sqrt (w * w + x * x + y * y + z * z);
    return { w / n, x / n, y / n, z / n };
}
} // namespace

TEST (OscPattern, MatchesAddressesPartByPart)
{
    struct Case
    {
        const char* pattern;
        const char* address;
        bool matches;
    };

    const Case cases[] = {
        { "/ZIGSIM/*/quaternion", "/ZIGSIM/iPhone-3F2A/quaternion", true },
        { "/ZIGSIM/*/quaternion", "/ZIGSIM//quaternion", true },
        { "/ZIGSIM/*/quaternion", "/ZIGSIM/a/b/quaternion", false },   // a star stays within its part
        { "/ZIGSIM/*/quaternion", "/ZIGSIM/a/quaternions", false },
        { "/ZIGSIM/*/quaternion", "/ZIGSIM/a/quaternion/", false },
        { "/*/quaternion", "/device1/quaternion", true },
        { "/*", "/a", true },
        { "/*", "/a/b", false },
        { "/a*b*c", "/abc", true },
        { "/a*b*c", "/aXbYbZc", true },
        { "/a*b*c", "/aXbYbZ", false },
        { "/a**", "/a", true },
        { "/rotationvector", "/rotationvector", true },
        { "/rotationvector", "/gamerotationvector", false },
        { "/rotationvector", "/rotationvecto", false },
        { "/orientation", "/Orientation", false },   // byte for byte: case counts
        { "/a?c", "/abc", true },
        { "/a?c", "/ac", false },
        { "/a?c", "/a/c", false },
        { "/[abc]x", "/bx", true },
        { "/[abc]x", "/dx", false },
        { "/[a-c]x", "/bx", true },
        { "/[a-c]x", "/-x", false },
        { "/[ac-]x", "/-x", true },   // a minus at the end is itself
        { "/[!a-c]x", "/dx", true },
        { "/[!a-c]x", "/bx", false },
        { "/[a!]x", "/!x", true },    // "!" after the first place is itself
        { "/{game,}rotationvector", "/gamerotationvector", true },
        { "/{game,}rotationvector", "/rotationvector", true },
        { "/{game,}rotationvector", "/xrotationvector", false },
        { "/{ZIGSIM/*,*}/quaternion", "/x/quaternion", false },   // a "/" in braces: not a pattern
        { "/{a,b}/{c,d}", "/b/c", true },
        { "/{a,b}/{c,d}", "/b/e", false },
        { "/a/b", "/a", false },
        { "/a", "/a/b", false },
        { "/*/*", "/a", false },
        { "/[xyz]*/q", "/y7/q", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OscPattern::matches (c.pattern, c.address), c.matches) << c.pattern << " against " << c.address;
}

TEST (OscPattern, TextsThatAreNoPatternAreSaidSo)
{
    for (const auto* bad : { "", "quaternion", "/a//b", "/a b", "/a#b", "/[ab", "/[ab/c]", "/[]", "/[!]", "/a]",
                             "/{a,b", "/{a,{b}}", "/{a/b}", "/a,b", "/a}", "/\xc3\xa4" })
        EXPECT_FALSE (OscPattern::problemIn (bad).empty()) << bad;

    EXPECT_FALSE (OscPattern::problemIn ("/" + std::string (OscPattern::maxLength, 'a')).empty()) << "too long";
    EXPECT_FALSE (OscPattern::problemIn ("/{a,b,c,d}{a,b,c,d}{a,b,c,d}{a,b,c,d}").empty()) << "256 addresses";
    EXPECT_TRUE (OscPattern::problemIn ("/{a,b,c,d}{a,b,c,d}{a,b,c,d}").empty()) << "64 addresses";

    for (const auto* good : { "/", "/a", "/ZIGSIM/*/quaternion", "/[!a-z]?/{x,y}", "/a-b_c.d~e" })
        EXPECT_TRUE (OscPattern::problemIn (good).empty()) << good << ": " << OscPattern::problemIn (good);

    const auto spelled = OscPattern::expand ("/{a,b}/x{1,2}");
    ASSERT_TRUE (spelled.has_value());
    EXPECT_EQ (*spelled, (std::vector<std::string> { "/a/x1", "/a/x2", "/b/x1", "/b/x2" }));
}

//==============================================================================
TEST (TrackerForms, AMessageAtAnEntrysAddressIsReadInItsOrderAfterTheBuiltInAddresses)
{
    const auto forms = formsOf (
        "<tracker app='Quat last' address='/ZIGSIM/*/quaternion' quaternion='x, y, z, w'/>"
        "<tracker app='Five' address='/rotationvector' quaternion='qX, qY, -qZ, qW' extraArguments='1'/>"
        "<tracker app='Angles' address='/orientation' angles='roll, -pitch, yaw' unit='radians'/>"
        "<tracker app='Greedy' address='/bridge/*'  angles='yaw, pitch, roll'/>");

    struct Case
    {
        const char* what;
        std::string bytes;
        int form;
        Quaternion expected;
    };

    const auto quat = RawOsc::message ("/ZIGSIM/dev-1/quaternion", ",ffff").f (0.5f).f (-0.5f).f (0.25f).f (1.0f);
    const auto pi = juce::MathConstants<double>::pi;

    const Case cases[] = {
        { "x, y, z, w", quat.bytes, 0, { 1.0, 0.5, -0.5, 0.25 } },
        { "after another program's message in a bundle",
          RawOsc::bundle ({ RawOsc::message ("/dev-1/deviceinfo", ",sss").string ("iPhone").string ("iOS").string ("17"),
                            quat }).bytes,
          0, { 1.0, 0.5, -0.5, 0.25 } },
        { "with its fifth number",
          RawOsc::message ("/rotationvector", ",fffff").f (0.5f).f (-0.5f).f (0.25f).f (1.0f).f (3.0f).bytes, 1,
          { 1.0, 0.5, -0.5, -0.25 } },
        { "without it", RawOsc::message ("/rotationvector", ",ffff").f (0.5f).f (-0.5f).f (0.25f).f (1.0f).bytes, 1,
          { 1.0, 0.5, -0.5, -0.25 } },
        { "angles in radians, reordered and signed",
          RawOsc::message ("/orientation", ",fff").f (0.0f).f (0.0f).f ((float) (pi / 6)).bytes, 2,
          Orientation::fromEulerAngles (30.0, 0.0, 0.0) },
        { "a negated pitch", RawOsc::message ("/orientation", ",ddd").d (0).d (-pi / 9).d (0).bytes, 2,
          Orientation::fromEulerAngles (0.0, 20.0, 0.0) },
        { "the built-in address first", RawOsc::message ("/bridge/quat", ",ffff").f (1).f (0).f (0).f (0).bytes, -1,
          { 1.0, 0.0, 0.0, 0.0 } },
    };

    for (const auto& c : cases)
    {
        const auto d = readWith (forms, c.bytes);
        ASSERT_EQ (d.event.kind, Event::Kind::sample) << c.what;
        EXPECT_EQ (d.form, c.form) << c.what;
        EXPECT_FALSE (d.malformed || d.other) << c.what;
        expectNear (unit (d.event.sample.w, d.event.sample.x, d.event.sample.y, d.event.sample.z),
                    unit (c.expected.w, c.expected.x, c.expected.y, c.expected.z), c.what);
    }
}

TEST (TrackerForms, WhatAnEntryCannotReadIsMalformedAndOtherAddressesAreOther)
{
    const auto forms = formsOf (
        "<tracker app='Five' address='/rotationvector' quaternion='x, y, z, w' extraArguments='1'/>"
        "<tracker app='Angles' address='/orientation' angles='yaw, pitch, roll'/>");

    const auto malformed = {
        RawOsc::message ("/rotationvector", ",fff").f (0).f (0).f (1).bytes,
        RawOsc::message ("/rotationvector", ",ffffff").f (0).f (0).f (0).f (1).f (2).f (3).bytes,
        RawOsc::message ("/rotationvector", ",fffs").f (0).f (0).f (0).string ("1").bytes,
        RawOsc::message ("/orientation", ",ffff").f (0).f (0).f (0).f (0).bytes,
        RawOsc::message ("/orientation", ",").bytes,
        RawOsc::bundle ({ RawOsc::message ("/x", ",i").i (1), RawOsc::message ("/orientation", ",ff").f (0).f (0) }).bytes,
        // Broken OSC at an entry's address: the type tags' padding missing.
        std::string ("/orientation\0\0\0\0,fff", 20),
    };

    for (const auto& bytes : malformed)
    {
        const auto d = readWith (forms, bytes);
        EXPECT_EQ (d.event.kind, Event::Kind::nothing);
        EXPECT_TRUE (d.malformed && ! d.other) << std::string (bytes.data(), std::min<size_t> (bytes.size(), 16));
    }

    const auto otherBytes = RawOsc::message ("/gamerotationvector", ",ffff").f (0).f (0).f (0).f (1).bytes;
    const auto other = readWith (forms, otherBytes);
    EXPECT_TRUE (other.other && ! other.malformed);
    EXPECT_EQ (other.otherAddress, "/gamerotationvector");

    const auto bundledBytes = RawOsc::bundle ({ RawOsc::message ("/a/deviceinfo", ",s").string ("x"),
                                                RawOsc::message ("/a/gravity", ",fff").f (0).f (0).f (1) }).bytes;
    const auto bundled = readWith (forms, bundledBytes);
    EXPECT_TRUE (bundled.other && ! bundled.malformed);
    EXPECT_EQ (bundled.otherAddress, "/a/deviceinfo") << "the first message names it";

    // Without the table, the app's message is another program's, as before there was one.
    const auto bytes = RawOsc::message ("/orientation", ",fff").f (30).f (0).f (0).bytes;
    EXPECT_TRUE (TrackerParser::readDatagram (bytes.data(), bytes.size(), InputKey()).other);
}

TEST (TrackerForms, EveryMessageOfABundleIsReadTheFirstEventWinning)
{
    const TrackerForms none;
    const auto q = [] (float w) { return RawOsc::message ("/bridge/quat", ",ffff").f (w).f (0).f (0).f (0); };

    const auto later = readWith (none, RawOsc::bundle ({ RawOsc::message ("/other", ",i").i (1), q (1) }).bytes);
    EXPECT_EQ (later.event.kind, Event::Kind::sample) << "a sample after another program's message";

    const auto afterEmpty = readWith (none, RawOsc::bundle ({ RawOsc::bundle ({}), q (1) }).bytes);
    EXPECT_EQ (afterEmpty.event.kind, Event::Kind::sample) << "a sample after an empty nested bundle";

    const auto resetFirst = readWith (none, RawOsc::bundle ({ RawOsc::message ("/bridge/reset", ","), q (1) }).bytes);
    EXPECT_EQ (resetFirst.event.kind, Event::Kind::reset);

    const auto twoSamples = readWith (none, RawOsc::bundle ({ q (0.5f), q (1) }).bytes);
    EXPECT_EQ (twoSamples.event.sample.w, 0.5) << "the first sample";

    const auto badThenGood = readWith (none, RawOsc::bundle ({ RawOsc::message ("/bridge/quat", ",f").f (1), q (1) }).bytes);
    EXPECT_EQ (badThenGood.event.kind, Event::Kind::sample) << "a good sample after a broken one";

    const auto nested = readWith (none, RawOsc::bundle ({ RawOsc::message ("/x", ","), RawOsc::bundle ({ q (1) }) }).bytes);
    EXPECT_EQ (nested.event.kind, Event::Kind::nothing) << "a nested bundle is not read";
}

TEST (TrackerForms, TheFrameAxesTurnTheAppsPoseIntoThisProgramsFrame)
{
    // An app whose world has x forward and y left (z up), and whose device lies with
    // its own x forward too: a turn of its device about z reads as the same turn here,
    // and its forward axis is this program's y.
    const auto forms = formsOf ("<tracker app='Turned' address='/q' quaternion='w, x, y, z'"
                                " worldAxes='y, -x, z' bodyAxes='y, -x, z'/>");

    const auto rotation = [] (int axis, double degrees)
    {
        const auto half = degrees * juce::MathConstants<double>::pi / 360.0;
        Quaternion q { std::cos (half), 0.0, 0.0, 0.0 };
        (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin (half);
        return q;
    };

    const auto send = [&] (const Quaternion& q)
    {
        return readWith (forms, RawOsc::message ("/q", ",dddd").d (q.w).d (q.x).d (q.y).d (q.z).bytes).event.sample;
    };

    // About the app's z (up here too): the same turn.
    expectNear (send (rotation (2, 30.0)), rotation (2, 30.0), "a turn about the vertical");
    // About the app's x (forward) is a roll about this program's y (forward).
    expectNear (send (rotation (0, 15.0)), rotation (1, 15.0), "a roll about the forward axis");
    // About the app's y (left) is a turn about this program's -x.
    expectNear (send (rotation (1, 20.0)), rotation (0, -20.0), "a nod about the sideways axis");

    juce::String problem;
    EXPECT_FALSE (TrackersFile::readAxes ("x, y, -z", problem).has_value()) << "a mirror";
    EXPECT_TRUE (problem.contains ("mirror")) << problem;
    EXPECT_FALSE (TrackersFile::readAxes ("x, x, z", problem).has_value());
    EXPECT_FALSE (TrackersFile::readAxes ("x, y", problem).has_value());
    const auto same = TrackersFile::readAxes ("x, y, z", problem);
    ASSERT_TRUE (same.has_value());
    expectNear (*same, { 1, 0, 0, 0 }, "x, y, z is no turn");
}
