// MrHeadTracker, as its firmware (IEM's "MrHeadTracker Switchable", BNO055) sends
// its pose: 14-bit control changes on channel 1, low 7 bits on CC 48 + i first,
// then high 7 on CC 16 + i, only for a number that changed since the last pass. In
// quaternion mode w, x, y, z are sent as (uint16_t) (8191 (q + 1)); in yaw/pitch/roll
// mode the angles about z, y and x (imu::Quaternion::toEuler) as
// (uint16_t) (2607.5946 (a + pi)). Its calibration sets its frame to x forward,
// y left, z up. The expected poses are worked out here from those numbers and what
// the rotations mean for a head, never by the decoder.

#include "logic/input/MrHeadTrackerDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Mode = MrHeadTrackerDecoder::Mode;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double quiet = MrHeadTrackerDecoder::quietMs;

// The firmware's own encodings.
int quaternionCode (double q)
{
    return (int) (std::uint16_t) (8191 * (q + 1));
}

int angleCode (double radians)
{
    return (int) (std::uint16_t) (2607.594587617613379 * (radians + 3.1415926536));
}

struct Feeder
{
    explicit Feeder (Mode mode = Mode::automatic) : decoder (mode) {}

    MrHeadTrackerDecoder decoder;
    double now = 1000.0;
    std::vector<Quaternion> samples;

    void take (const MrHeadTrackerDecoder::Result& r)
    {
        if (r.hasSample)
            samples.push_back (r.pose);
    }

    // One number as the firmware sends it: low byte, then high byte.
    void send (int index, int code)
    {
        take (decoder.controller (48 + index, code & 0x7f, now));
        take (decoder.controller (16 + index, (code >> 7) & 0x7f, now));
    }

    void bytes (std::initializer_list<int> midi)
    {
        for (auto b : midi)
            take (decoder.push ((std::uint8_t) b, now));
    }

    void wait (double ms)
    {
        now += ms;
        take (decoder.poll (now));
    }
};

// The firmware's quaternion (x forward, y left, z up) for a rotation of this many
// radians about one of its axes.
std::vector<int> quaternionAbout (int axis, double radians)
{
    std::vector<int> codes { quaternionCode (std::cos (radians / 2)), quaternionCode (0), quaternionCode (0),
                             quaternionCode (0) };
    codes[(std::size_t) axis + 1] = quaternionCode (std::sin (radians / 2));
    return codes;
}

EulerAngles anglesOf (Quaternion q)
{
    EXPECT_TRUE (Orientation::normalise (q));
    return Orientation::toEulerAngles (q);
}

double degrees (double radians)
{
    return radians * 180.0 / pi;
}
} // namespace

//==============================================================================
// A whole set makes a sample at its last number, in whatever order it comes; not
// a moment before.
TEST (MrHeadTrackerDecoder, AWholeQuaternionSetGivesASampleAtItsLastNumberInAnyOrder)
{
    const int orders[][4] = { { 0, 1, 2, 3 }, { 3, 1, 0, 2 }, { 2, 3, 1, 0 }, { 1, 0, 3, 2 } };
    const auto codes = quaternionAbout (2, 0.6);

    for (const auto& order : orders)
    {
        Feeder f;

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_TRUE (f.samples.empty()) << "a sample before the set was whole, after " << i << " numbers";
            f.send (order[i], codes[(std::size_t) order[i]]);
        }

        ASSERT_EQ (f.samples.size(), 1u) << order[0] << order[1] << order[2] << order[3];
        EXPECT_EQ (f.decoder.getMode(), Mode::quaternion);
        // A turn to the left about the tracker's up axis: yaw to the left here.
        EXPECT_NEAR (anglesOf (f.samples[0]).yaw, -degrees (0.6), 0.02);
    }
}

// The firmware's frame (x forward, y left, z up) turned into this program's: a turn
// to the left reads as negative yaw, a nod up as positive pitch, the right ear down
// as positive roll.
TEST (MrHeadTrackerDecoder, QuaternionModeReadsInThisProgramsConvention)
{
    struct Case
    {
        const char* what;
        int axis;        // the firmware's: 0 forward, 1 left, 2 up
        double radians;  // right-handed about it
        float yaw, pitch, roll;
    };

    const Case cases[] = {
        { "turned left", 2, 0.5, (float) -degrees (0.5), 0, 0 },
        { "turned right", 2, -1.2, (float) degrees (1.2), 0, 0 },
        // About the left axis, right-handed, the nose goes down.
        { "nodded down", 1, 0.4, 0, (float) -degrees (0.4), 0 },
        { "nodded up", 1, -0.4, 0, (float) degrees (0.4), 0 },
        // About the forward axis, right-handed, the left ear goes up.
        { "right ear down", 0, 0.3, 0, 0, (float) degrees (0.3) },
        { "left ear down", 0, -0.3, 0, 0, (float) -degrees (0.3) },
    };

    for (const auto& c : cases)
    {
        Feeder f;
        const auto codes = quaternionAbout (c.axis, c.radians);

        for (int i = 0; i < 4; ++i)
            f.send (i, codes[(std::size_t) i]);

        ASSERT_EQ (f.samples.size(), 1u) << c.what;
        const auto angles = anglesOf (f.samples[0]);
        // Each number is truncated to 1/8191.
        EXPECT_NEAR (angles.yaw, c.yaw, 0.03) << c.what;
        EXPECT_NEAR (angles.pitch, c.pitch, 0.03) << c.what;
        EXPECT_NEAR (angles.roll, c.roll, 0.03) << c.what;
    }
}

// Each end of the 14 bits: 0 is -1, 16383 is 16383 / 8191 - 1.
TEST (MrHeadTrackerDecoder, QuaternionNumbersAtEachEnd)
{
    Feeder f;
    f.send (0, 16383);   // w
    f.send (1, 0);       // x, forward
    f.send (2, 16383);   // y, left
    f.send (3, 0);       // z, up

    ASSERT_EQ (f.samples.size(), 1u);
    const auto top = 16383.0 / 8191.0 - 1.0;
    const auto& q = f.samples[0];
    // Here x is right (the firmware's -y), y forward (its x), z up.
    EXPECT_DOUBLE_EQ (q.w, top);
    EXPECT_DOUBLE_EQ (q.x, -top);
    EXPECT_DOUBLE_EQ (q.y, -1.0);
    EXPECT_DOUBLE_EQ (q.z, -1.0);
}

//==============================================================================
// After a whole set, a pass that changed only some numbers is taken once the burst
// has gone quiet: never while it may still be coming.
TEST (MrHeadTrackerDecoder, APartOfASetIsTakenOnlyOnceTheBurstIsQuiet)
{
    Feeder f;
    const auto start = quaternionAbout (2, 0.0);

    for (int i = 0; i < 4; ++i)
        f.send (i, start[(std::size_t) i]);

    ASSERT_EQ (f.samples.size(), 1u);

    // The next pass changes w and z only (a turn to the left).
    const auto turned = quaternionAbout (2, 0.8);
    f.wait (10.0);
    f.send (0, turned[0]);
    f.wait (quiet / 2);
    EXPECT_EQ (f.samples.size(), 1u) << "taken with w new and z old";
    f.send (3, turned[3]);
    f.wait (quiet / 2);
    EXPECT_EQ (f.samples.size(), 1u) << "taken before the burst was quiet";
    f.wait (quiet / 2);
    ASSERT_EQ (f.samples.size(), 2u);
    EXPECT_NEAR (anglesOf (f.samples[1]).yaw, -degrees (0.8), 0.02);

    // Quiet goes on: nothing more.
    f.wait (100.0);
    EXPECT_EQ (f.samples.size(), 2u);
}

// A burst that went quiet with no poll since is taken when the next control change
// comes, before it counts.
TEST (MrHeadTrackerDecoder, AQuietBurstIsTakenBeforeTheNextEventCounts)
{
    Feeder f;
    const auto start = quaternionAbout (2, 0.0);

    for (int i = 0; i < 4; ++i)
        f.send (i, start[(std::size_t) i]);

    const auto turned = quaternionAbout (2, 0.8);
    f.now += 10.0;
    f.send (0, turned[0]);
    f.send (3, turned[3]);
    f.now += 10.0;   // no poll
    f.send (1, quaternionCode (0.1));

    ASSERT_EQ (f.samples.size(), 2u);
    EXPECT_NEAR (anglesOf (f.samples[1]).yaw, -degrees (0.8), 0.02) << "the new x counted in the earlier burst";
}

// A low byte alone changes nothing: not when its burst goes quiet, and not later
// when a high byte of another pass comes.
TEST (MrHeadTrackerDecoder, ALoneLowByteWaitsForItsHighByte)
{
    Feeder f;

    for (int i = 0; i < 4; ++i)
        f.send (i, quaternionCode (i == 0 ? 1.0 : 0.0));

    ASSERT_EQ (f.samples.size(), 1u);
    const auto before = f.samples[0];

    // Its low byte, then its high byte: one number made of both.
    f.wait (10.0);
    const auto code = quaternionCode (0.25);
    f.take (f.decoder.controller (49, code & 0x7f, f.now));
    f.wait (1.0);
    EXPECT_EQ (f.samples.size(), 1u) << "a low byte taken without its high byte";
    f.take (f.decoder.controller (17, code >> 7, f.now));
    f.wait (quiet);
    ASSERT_EQ (f.samples.size(), 2u);
    EXPECT_DOUBLE_EQ (f.samples[1].y, code / 8191.0 - 1.0) << "x here is the firmware's forward, y here";

    // A low byte that stays alone: no sample, however long the quiet.
    f.wait (10.0);
    f.take (f.decoder.controller (48, 0x55, f.now));
    f.wait (quiet);
    f.wait (1000.0);
    EXPECT_EQ (f.samples.size(), 2u);

    // It is forgotten with its burst: a later high byte keeps the low bits it had.
    const auto w = quaternionCode (1.0);
    f.take (f.decoder.controller (16, w >> 7, f.now));
    f.wait (quiet);
    ASSERT_EQ (f.samples.size(), 3u);
    EXPECT_DOUBLE_EQ (f.samples[2].w, before.w);
}

//==============================================================================
// Yaw/pitch/roll mode: CC 16 to 18 only. Told apart once such traffic has gone on a
// second without CC 19 or 51; fixed by the setting at once.
TEST (MrHeadTrackerDecoder, YawPitchRollModeReadsInThisProgramsConvention)
{
    struct Case
    {
        const char* what;
        double aboutZ, aboutY, aboutX;   // the firmware's angles, radians
        float yaw, pitch, roll;
    };

    const Case cases[] = {
        { "turned left", 0.5, 0, 0, (float) -degrees (0.5), 0, 0 },
        { "turned right", -2.0, 0, 0, (float) degrees (2.0), 0, 0 },
        { "nodded down", 0, 0.4, 0, 0, (float) -degrees (0.4), 0 },
        { "nodded up", 0, -0.4, 0, 0, (float) degrees (0.4), 0 },
        { "right ear down", 0, 0, 0.3, 0, 0, (float) degrees (0.3) },
        { "left ear down", 0, 0, -0.3, 0, 0, (float) -degrees (0.3) },
    };

    for (const auto mode : { Mode::automatic, Mode::yawPitchRoll })
    {
        for (const auto& c : cases)
        {
            Feeder f (mode);
            const int codes[] = { angleCode (c.aboutZ), angleCode (c.aboutY), angleCode (c.aboutX) };

            for (int i = 0; i < 3; ++i)
                f.send (i, codes[i]);

            if (mode == Mode::automatic)
            {
                EXPECT_TRUE (f.samples.empty()) << c.what << ": taken before the mode was known";
                f.wait (MrHeadTrackerDecoder::modeDecisionMs / 2);
                EXPECT_TRUE (f.samples.empty()) << c.what << ": taken before the mode was known";
                f.wait (MrHeadTrackerDecoder::modeDecisionMs / 2);
            }

            ASSERT_EQ (f.samples.size(), 1u) << c.what;
            EXPECT_EQ (f.decoder.getMode(), Mode::yawPitchRoll);
            const auto angles = anglesOf (f.samples[0]);
            // Each code is the angle (firmware's pi) truncated to 1/2607.59 radian;
            // read back as the decoder must, from the code.
            const auto z = codes[0] / 2607.5946 - pi, y = codes[1] / 2607.5946 - pi, x = codes[2] / 2607.5946 - pi;
            EXPECT_NEAR (angles.yaw, c.yaw, 0.03) << c.what;
            EXPECT_NEAR (angles.pitch, c.pitch, 0.03) << c.what;
            EXPECT_NEAR (angles.roll, c.roll, 0.03) << c.what;
            EXPECT_NEAR (angles.yaw, c.aboutZ != 0 ? -degrees (z) : 0.0, 1e-3) << c.what;
            EXPECT_NEAR (angles.pitch, c.aboutY != 0 ? -degrees (y) : 0.0, 1e-3) << c.what;
            EXPECT_NEAR (angles.roll, c.aboutX != 0 ? degrees (x) : 0.0, 1e-3) << c.what;
        }
    }
}

// The angles at each end of the 14 bits: 0 is -pi, 16383 is 16383 / 2607.5946 - pi.
TEST (MrHeadTrackerDecoder, AnglesAtEachEnd)
{
    for (const auto code : { 0, 16383 })
    {
        Feeder f (Mode::yawPitchRoll);
        f.send (0, code);
        f.send (1, angleCode (0));
        f.send (2, angleCode (0));
        ASSERT_EQ (f.samples.size(), 1u) << code;

        const auto radians = code / 2607.5946 - pi;
        const auto yaw = anglesOf (f.samples[0]).yaw;
        // -pi about the tracker's up axis is half a turn: 180 or -180, the same pose.
        if (code == 0)
            EXPECT_NEAR (std::abs (yaw), 180.0, 1e-3);
        else
            EXPECT_NEAR (yaw, -degrees (radians), 1e-3) << "16383 is " << radians << " rad";
    }
}

// A quaternion's fourth number settles the automatic mode at once, even after yaw,
// pitch and roll were assumed; the setting keeps CC 19 out of a yaw/pitch/roll set.
TEST (MrHeadTrackerDecoder, TheFourthNumberMeansQuaternion)
{
    Feeder f;
    f.send (0, quaternionCode (1.0));
    f.send (1, quaternionCode (0.0));
    f.send (2, quaternionCode (0.0));
    f.wait (MrHeadTrackerDecoder::modeDecisionMs);
    ASSERT_EQ (f.decoder.getMode(), Mode::yawPitchRoll);
    ASSERT_EQ (f.samples.size(), 1u);

    f.wait (10.0);
    f.send (3, quaternionCode (0.0));
    EXPECT_EQ (f.decoder.getMode(), Mode::quaternion);
    f.wait (quiet);
    ASSERT_EQ (f.samples.size(), 2u);
    const auto angles = anglesOf (f.samples[1]);
    EXPECT_NEAR (angles.yaw, 0.0, 0.02);
    EXPECT_NEAR (angles.pitch, 0.0, 0.02);
    EXPECT_NEAR (angles.roll, 0.0, 0.02);

    Feeder fixed (Mode::yawPitchRoll);

    for (int i = 0; i < 3; ++i)
        fixed.send (i, angleCode (0));

    fixed.send (3, 5000);
    EXPECT_EQ (fixed.decoder.getMode(), Mode::yawPitchRoll);
    EXPECT_EQ (fixed.samples.size(), 1u);
}

//==============================================================================
// From MIDI bytes: channel 1 only, running status and real-time bytes between.
TEST (MrHeadTrackerDecoder, ReadsChannelOneFromBytesWithRunningStatusAndRealTime)
{
    const auto w = quaternionCode (1.0), zero = quaternionCode (0.0);
    Feeder f;

    // Channel 2's control changes are another device's.
    f.bytes ({ 0xb1, 0x30, 0x00, 0x10, 0x00, 0x31, 0x00, 0x11, 0x00, 0x32, 0x00, 0x12, 0x00, 0x33, 0x00, 0x13, 0x00 });
    f.wait (quiet);
    EXPECT_TRUE (f.samples.empty()) << "channel 2 was read";

    // One status byte for all eight, with clock and active sensing between.
    f.bytes ({ 0xb0, 0x30, w & 0x7f, 0xf8, 0x10, w >> 7,
               0x31, zero & 0x7f, 0x11, 0xfe, zero >> 7,
               0xf8, 0x32, zero & 0x7f, 0x12, zero >> 7,
               0x33, zero & 0x7f, 0xf8, 0x13, zero >> 7 });
    ASSERT_EQ (f.samples.size(), 1u);
    EXPECT_DOUBLE_EQ (f.samples[0].w, w / 8191.0 - 1.0);

    // A note between two numbers does not end the controllers' running status
    // badly: its own bytes are its own.
    f.wait (10.0);
    const auto x = quaternionCode (0.3);
    f.bytes ({ 0x90, 0x3c, 0x40, 0xb0, 0x31, x & 0x7f, 0x11, x >> 7 });
    f.wait (quiet);
    ASSERT_EQ (f.samples.size(), 2u);
    EXPECT_DOUBLE_EQ (f.samples[1].y, x / 8191.0 - 1.0);

    // A system exclusive message cut short by the status of a control change: the
    // control change still counts.
    f.wait (10.0);
    const auto x2 = quaternionCode (-0.3);
    f.bytes ({ 0xf0, 0x00, 0x21, 0x42, 0x40, 0xb0, 0x31, x2 & 0x7f, 0x11, x2 >> 7 });
    f.wait (quiet);
    ASSERT_EQ (f.samples.size(), 3u);
    EXPECT_DOUBLE_EQ (f.samples[2].y, x2 / 8191.0 - 1.0);
}
