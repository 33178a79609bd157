// Supperware's Head Tracker 1, as its maker's API (ht-api-juce, Tracker.h and
// HeadMatrix.h) describes its system exclusive messages: F0 00 21 42, message 40h,
// parameter 0 (yaw, pitch, roll), 1 (quaternion w, x, y, z) or 2 (a rotation matrix,
// rows first), each number 14 bits of two's complement, high 7 bits first, in units
// of 1/2048. The expected poses here are worked out from those numbers and from the
// head drawing of the maker's API (nose on +y, top of the head on +z, so its frame
// is this program's), never by the decoder.

#include "logic/input/Ht1Decoder.h"
#include "logic/input/Ht1Messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using Drop = Ht1Decoder::Drop;
using Kind = Ht1Decoder::Result::Kind;
using Bytes = std::vector<std::uint8_t>;

namespace
{
constexpr double pi = 3.14159265358979323846;

// A 14-bit code as the tracker sends it: high 7 bits, then low 7.
void appendCode (Bytes& bytes, int code)
{
    bytes.push_back ((std::uint8_t) ((code >> 7) & 0x7f));
    bytes.push_back ((std::uint8_t) (code & 0x7f));
}

// The code of a value in units of 1/2048, in 14 bits of two's complement.
int codeOf (double value)
{
    return (int) std::lround (value * 2048.0) & 0x3fff;
}

Bytes message (std::uint8_t parameter, const std::vector<int>& codes)
{
    Bytes bytes { 0xf0, 0x00, 0x21, 0x42, 0x40, parameter };

    for (auto code : codes)
        appendCode (bytes, code);

    bytes.push_back (0xf7);
    return bytes;
}

Bytes concat (std::initializer_list<Bytes> parts)
{
    Bytes all;

    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());

    return all;
}

// Every result the bytes give, in order, with the position of the byte that gave it.
struct Outcome
{
    std::size_t at;
    Ht1Decoder::Result result;
};

std::vector<Outcome> decode (const Bytes& bytes)
{
    Ht1Decoder decoder;
    std::vector<Outcome> outcomes;

    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (const auto r = decoder.push (bytes[i]); r.kind != Kind::nothing)
            outcomes.push_back ({ i, r });

    return outcomes;
}

struct Vec
{
    double x, y, z;
};

// What a unit quaternion does to a vector: its rotation matrix (the one HeadMatrix
// builds from the tracker's quaternion) times the vector.
Vec rotate (Quaternion q, Vec v)
{
    Orientation::normalise (q);
    const auto w = q.w, x = q.x, y = q.y, z = q.z;
    return { (w * w + x * x - y * y - z * z) * v.x + 2 * (x * y - w * z) * v.y + 2 * (x * z + w * y) * v.z,
             2 * (x * y + w * z) * v.x + (w * w - x * x + y * y - z * z) * v.y + 2 * (y * z - w * x) * v.z,
             2 * (x * z - w * y) * v.x + 2 * (y * z + w * x) * v.y + (w * w - x * x - y * y + z * z) * v.z };
}

::testing::AssertionResult near (Vec a, Vec b, double tolerance = 1e-9)
{
    if (std::abs (a.x - b.x) <= tolerance && std::abs (a.y - b.y) <= tolerance && std::abs (a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}

// A 3 x 3 matrix, rows first, as the tracker's matrix form and HeadMatrix keep it.
struct Matrix
{
    double m[9];

    Vec times (Vec v) const
    {
        return { m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                 m[6] * v.x + m[7] * v.y + m[8] * v.z };
    }

    Matrix times (const Matrix& b) const
    {
        Matrix r {};

        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[3 * i + j] = m[3 * i] * b.m[j] + m[3 * i + 1] * b.m[3 + j] + m[3 * i + 2] * b.m[6 + j];

        return r;
    }
};

// HeadMatrix::setOrientationYPR's three plane rotations, as matrices: yaw turns x
// towards y (about z), pitch y towards z (about x), roll z towards x (about y), and
// each is applied to the columns, so R = Rz (yaw) Rx (pitch) Ry (roll).
Matrix fromYawPitchRoll (double yaw, double pitch, double roll)
{
    const Matrix rz { { std::cos (yaw), -std::sin (yaw), 0, std::sin (yaw), std::cos (yaw), 0, 0, 0, 1 } };
    const Matrix rx { { 1, 0, 0, 0, std::cos (pitch), -std::sin (pitch), 0, std::sin (pitch), std::cos (pitch) } };
    const Matrix ry { { std::cos (roll), 0, std::sin (roll), 0, 1, 0, -std::sin (roll), 0, std::cos (roll) } };
    return rz.times (rx).times (ry);
}

constexpr Vec forward { 0, 1, 0 }, up { 0, 0, 1 }, right { 1, 0, 0 };

// The pose a sample turns the head to, checked on the three axes of the head.
::testing::AssertionResult turnsLike (const Ht1Decoder::Result& r, const Matrix& expected, double tolerance)
{
    if (r.kind != Kind::sample)
        return ::testing::AssertionFailure() << "no sample";

    for (auto axis : { forward, up, right })
        if (auto check = near (rotate (r.pose, axis), expected.times (axis), tolerance); ! check)
            return check;

    return ::testing::AssertionSuccess();
}

double degrees (double radians)
{
    return radians * 180.0 / pi;
}
} // namespace

//==============================================================================
// The quaternion form: four numbers taken as they are, sign and extremes included.
TEST (Ht1Decoder, QuaternionFormGivesItsFourNumbers)
{
    struct Case
    {
        const char* what;
        std::vector<int> codes;
        Quaternion expected;
    };

    const Case cases[] = {
        { "straight ahead", { 0x0800, 0, 0, 0 }, { 1.0, 0.0, 0.0, 0.0 } },
        { "negative numbers", { 0x0400, 0x3c00, 0x0400, 0x3c00 }, { 0.5, -0.5, 0.5, -0.5 } },
        { "the largest and the most negative", { 0x1fff, 0x2000, 0x3fff, 0x0001 },
          { 8191.0 / 2048.0, -8192.0 / 2048.0, -1.0 / 2048.0, 1.0 / 2048.0 } },
        { "just below zero, just above the most negative", { 0x3ffe, 0x2001, 0x1ffe, 0x0000 },
          { -2.0 / 2048.0, -8191.0 / 2048.0, 8190.0 / 2048.0, 0.0 } },
    };

    for (const auto& c : cases)
    {
        const auto bytes = message (0x01, c.codes);
        const auto outcomes = decode (bytes);
        ASSERT_EQ (outcomes.size(), 1u) << c.what;
        EXPECT_EQ (outcomes[0].at, bytes.size() - 1) << c.what << ": the sample comes with the F7";
        ASSERT_EQ (outcomes[0].result.kind, Kind::sample) << c.what;

        const auto& q = outcomes[0].result.pose;
        EXPECT_EQ (q.w, c.expected.w) << c.what;
        EXPECT_EQ (q.x, c.expected.x) << c.what;
        EXPECT_EQ (q.y, c.expected.y) << c.what;
        EXPECT_EQ (q.z, c.expected.z) << c.what;
    }
}

// The tracker's yaw turns the head left for a positive angle, its pitch nods it up
// and its roll tips the right ear down: here that reads as yaw negative (this
// program counts yaw to the right), pitch and roll with their own signs.
TEST (Ht1Decoder, YawPitchRollFormReadsInThisProgramsConvention)
{
    struct Case
    {
        const char* what;
        double yaw, pitch, roll;            // radians, as the tracker sends them
        float ourYaw, ourPitch, ourRoll;    // degrees, as this program reads them
    };

    const auto a = 1024.0 / 2048.0, b = -512.0 / 2048.0;

    const Case cases[] = {
        { "turned left", a, 0, 0, (float) -degrees (a), 0, 0 },
        { "turned right", b, 0, 0, (float) -degrees (b), 0, 0 },
        { "nodded up", 0, a, 0, 0, (float) degrees (a), 0 },
        { "nodded down", 0, b, 0, 0, (float) degrees (b), 0 },
        { "right ear down", 0, 0, a, 0, 0, (float) degrees (a) },
        { "left ear down", 0, 0, b, 0, 0, (float) degrees (b) },
    };

    for (const auto& c : cases)
    {
        const auto outcomes = decode (message (0x00, { codeOf (c.yaw), codeOf (c.pitch), codeOf (c.roll) }));
        ASSERT_EQ (outcomes.size(), 1u) << c.what;
        ASSERT_EQ (outcomes[0].result.kind, Kind::sample) << c.what;

        auto q = outcomes[0].result.pose;
        ASSERT_TRUE (Orientation::normalise (q)) << c.what;
        const auto angles = Orientation::toEulerAngles (q);
        EXPECT_NEAR (angles.yaw, c.ourYaw, 1e-4) << c.what;
        EXPECT_NEAR (angles.pitch, c.ourPitch, 1e-4) << c.what;
        EXPECT_NEAR (angles.roll, c.ourRoll, 1e-4) << c.what;
    }
}

// All three angles at once, the extremes included, composed in the tracker's order.
TEST (Ht1Decoder, YawPitchRollFormComposesInTheTrackersOrder)
{
    struct Case
    {
        std::vector<int> codes;
    };

    const Case cases[] = {
        { { codeOf (0.7), codeOf (-0.4), codeOf (0.3) } },
        { { codeOf (-2.5), codeOf (1.2), codeOf (-0.9) } },
        { { 0x1fff, 0x2000, 0x3fff } },   // 3.9995, -4 and -1/2048 radians
    };

    for (const auto& c : cases)
    {
        const auto value = [] (int code) { return (code >= 0x2000 ? code - 0x4000 : code) / 2048.0; };
        const auto outcomes = decode (message (0x00, c.codes));
        ASSERT_EQ (outcomes.size(), 1u);
        EXPECT_TRUE (turnsLike (outcomes[0].result,
                                fromYawPitchRoll (value (c.codes[0]), value (c.codes[1]), value (c.codes[2])), 1e-9))
            << c.codes[0] << " " << c.codes[1] << " " << c.codes[2];
    }
}

// The matrix form, rows first, taking the head's axes to the room's; each of the
// four ways a quaternion is found from it.
TEST (Ht1Decoder, MatrixFormTurnsTheHeadAsTheMatrixDoes)
{
    const Matrix cases[] = {
        { { 0, -1, 0, 1, 0, 0, 0, 0, 1 } },     // a quarter turn to the left
        { { 1, 0, 0, 0, -1, 0, 0, 0, -1 } },    // half a turn about the left-right axis
        { { -1, 0, 0, 0, 1, 0, 0, 0, -1 } },    // half a turn about the front-back axis
        { { -1, 0, 0, 0, -1, 0, 0, 0, 1 } },    // half a turn about the vertical
        fromYawPitchRoll (0.6, 0.3, -0.2),
    };

    for (const auto& matrix : cases)
    {
        std::vector<int> codes;

        for (auto v : matrix.m)
            codes.push_back (codeOf (v));

        const auto outcomes = decode (message (0x02, codes));
        ASSERT_EQ (outcomes.size(), 1u);
        // The codes round each entry to 1/2048.
        EXPECT_TRUE (turnsLike (outcomes[0].result, matrix, 2e-3));
    }

    // A quarter turn to the left reads as yaw -90 here.
    const auto outcomes = decode (message (0x02, { 0, codeOf (-1), 0, codeOf (1), 0, 0, 0, 0, codeOf (1) }));
    ASSERT_EQ (outcomes.size(), 1u);
    auto q = outcomes[0].result.pose;
    ASSERT_TRUE (Orientation::normalise (q));
    EXPECT_NEAR (Orientation::toEulerAngles (q).yaw, -90.0f, 1e-4);
}

//==============================================================================
// What is not a whole orientation message of the tracker's, and why it is dropped.
TEST (Ht1Decoder, DropsWhatIsNotAWholeOrientationMessage)
{
    const auto whole = message (0x01, { 0x0800, 0, 0, 0 });
    const Bytes cutAt9 (whole.begin(), whole.begin() + 9);
    Bytes tooLong { 0xf0, 0x00, 0x21, 0x42 };
    tooLong.insert (tooLong.end(), 70, 0x10);
    tooLong.push_back (0xf7);

    struct Case
    {
        const char* what;
        Bytes bytes;
        Drop reason;
    };

    const Case cases[] = {
        { "cut short by a note on", concat ({ cutAt9, { 0x90, 0x3c, 0x40 } }), Drop::cutShort },
        { "cut short by a control change", concat ({ cutAt9, { 0xb0, 0x10, 0x00 } }), Drop::cutShort },
        { "cut short by a system common message", concat ({ cutAt9, { 0xf2, 0x00, 0x00 } }), Drop::cutShort },
        { "another manufacturer's id", { 0xf0, 0x00, 0x21, 0x43, 0x40, 0x01, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0xf7 },
          Drop::wrongManufacturer },
        { "a one-byte id", { 0xf0, 0x41, 0x40, 0x01, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0xf7 }, Drop::wrongManufacturer },
        { "a universal message", { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }, Drop::wrongManufacturer },
        { "an empty message", { 0xf0, 0xf7 }, Drop::wrongManufacturer },
        { "a readback answer", { 0xf0, 0x00, 0x21, 0x42, 0x42, 0x03, 0x12, 0xf7 }, Drop::unknownMessage },
        { "an orientation of a fourth form", message (0x03, { 0, 0, 0 }), Drop::unknownMessage },
        { "a quaternion of three numbers", message (0x01, { 0x0800, 0, 0 }), Drop::badLength },
        { "a quaternion with an odd byte more", concat ({ Bytes (whole.begin(), whole.end() - 1), { 0x00, 0xf7 } }),
          Drop::badLength },
        { "angles of four numbers", message (0x00, { 0, 0, 0, 0 }), Drop::badLength },
        { "a matrix of eight numbers", message (0x02, { 0, 0, 0, 0, 0, 0, 0, 0 }), Drop::badLength },
        { "the id alone", { 0xf0, 0x00, 0x21, 0x42, 0xf7 }, Drop::badLength },
        { "the id cut", { 0xf0, 0x00, 0x21, 0xf7 }, Drop::badLength },
        { "longer than any message kept", tooLong, Drop::badLength },
    };

    for (const auto& c : cases)
    {
        const auto outcomes = decode (c.bytes);
        ASSERT_EQ (outcomes.size(), 1u) << c.what;
        EXPECT_EQ (outcomes[0].result.kind, Kind::dropped) << c.what;
        EXPECT_EQ ((int) outcomes[0].result.reason, (int) c.reason) << c.what;
    }
}

// A message cut short by the start of the next: the next is whole and read.
TEST (Ht1Decoder, AMessageCutShortByTheNextLeavesTheNextWhole)
{
    const auto next = message (0x01, { 0x0400, 0x3c00, 0x0400, 0x3c00 });
    const auto bytes = concat ({ { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x01, 0x08 }, next });
    const auto outcomes = decode (bytes);

    ASSERT_EQ (outcomes.size(), 2u);
    EXPECT_EQ (outcomes[0].result.kind, Kind::dropped);
    EXPECT_EQ ((int) outcomes[0].result.reason, (int) Drop::cutShort);
    EXPECT_EQ (outcomes[0].at, 7u);
    ASSERT_EQ (outcomes[1].result.kind, Kind::sample);
    EXPECT_EQ (outcomes[1].result.pose.x, -0.5);
}

// Real-time bytes anywhere, other devices' channel messages with running status
// between the tracker's, stray data bytes and a lone F7: none of them disturbs it.
TEST (Ht1Decoder, ReadsThroughRealTimeBytesAndRunningStatus)
{
    const auto quaternion = message (0x01, { 0x0400, 0x3c00, 0x0400, 0x3c00 });

    // Each real-time byte (F8 to FF) after each byte of the message.
    for (int realTime = 0xf8; realTime <= 0xff; ++realTime)
    {
        for (std::size_t after = 0; after < quaternion.size(); ++after)
        {
            auto bytes = quaternion;
            bytes.insert (bytes.begin() + (std::ptrdiff_t) after + 1, (std::uint8_t) realTime);
            const auto outcomes = decode (bytes);
            ASSERT_EQ (outcomes.size(), 1u) << std::hex << realTime << " after byte " << after;
            ASSERT_EQ (outcomes[0].result.kind, Kind::sample) << std::hex << realTime << " after byte " << after;
            EXPECT_EQ (outcomes[0].result.pose.w, 0.5);
            EXPECT_EQ (outcomes[0].result.pose.z, -0.5);
        }
    }

    // Running status: a note on, then three more notes on its status, a control
    // change with two more on its status, then the tracker, twice.
    const auto bytes = concat ({ { 0x90, 0x3c, 0x40, 0x3e, 0x40, 0xf8, 0x40, 0x00, 0x3c, 0x00 },
                                 { 0xb0, 0x10, 0x20, 0x30, 0x40, 0x11, 0x7f },
                                 { 0x12, 0xf7, 0x34 },    // stray data bytes and an F7 that ends nothing
                                 quaternion,
                                 { 0xc0, 0x05, 0x06, 0xfe },   // a program change runs on too
                                 quaternion });
    const auto outcomes = decode (bytes);
    ASSERT_EQ (outcomes.size(), 2u);

    for (const auto& o : outcomes)
    {
        ASSERT_EQ (o.result.kind, Kind::sample);
        EXPECT_EQ (o.result.pose.x, -0.5);
        EXPECT_EQ (o.result.pose.y, 0.5);
    }
}

//==============================================================================
// What this program sends the tracker, byte for byte as its maker's API builds it.
TEST (Ht1Messages, AreTheTrackersOwnBytes)
{
    // Configure: sensors on at 100 Hz (28h; 08h is 50 Hz), output as a quaternion
    // (05h; 01h is yaw, pitch and roll), magnetometer parameter 40h.
    const Bytes switchOn { 0xf0, 0x00, 0x21, 0x42, 0x00, 0x00, 0x28, 0x01, 0x05, 0x03, 0x40, 0xf7 };
    const auto sent = Ht1Messages::switchOnQuaternionFastest();
    EXPECT_EQ (Bytes (sent.begin(), sent.end()), switchOn);
}
