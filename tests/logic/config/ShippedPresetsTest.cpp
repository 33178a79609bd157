// The presets shipped in resources/Resources/presets.xml: their values (the same
// table as resources/README.md), and what each receiver makes of what they send,
// modelled on the receiver's own source.

#include "logic/orientation/Orientation.h"
#include "logic/config/EngineSettings.h"
#include "logic/config/PresetsFile.h"
#include "logic/output/MessageKinds.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
struct ShippedPreset
{
    int id;
    const char* name;
    bool q, r, p, y, rpy;
    const char* quatsOscAddress;
    const char* quatsKey;
    const char* rollOscAddress;
    const char* pitchOscAddress;
    const char* yawOscAddress;
    const char* combinedOscAddress;
    int combinedOrder;
    const char* rollMin;  const char* rollMax;
    const char* pitchMin; const char* pitchMax;
    const char* yawMin;   const char* yawMax;
    const char* port;
};

const ShippedPreset shipped[] = {
    { 1, "IEM SceneRotator (quaternion)", true, false, false, false, false,
      "/SceneRotator/quaternions", "qW, -qY, qX, -qZ",
      "/SceneRotator/roll", "/SceneRotator/pitch", "/SceneRotator/yaw", "/SceneRotator/ypr", 2,
      "180", "-180", "-180", "180", "-180", "180", "8000" },
    { 2, "IEM SceneRotator (yaw, pitch, roll)", false, false, false, false, true,
      "/SceneRotator/quaternions", "qW, -qY, qX, -qZ",
      "/SceneRotator/roll", "/SceneRotator/pitch", "/SceneRotator/yaw", "/SceneRotator/ypr", 2,
      "180", "-180", "-180", "180", "-180", "180", "8000" },
    { 3, "SPARTA rotator (yaw, pitch, roll)", false, false, false, false, true,
      "/quaternion", "qW, -qZ, qX, -qY", "/roll", "/pitch", "/yaw", "/ypr", 2,
      "-180", "180", "180", "-180", "180", "-180", "9000" },
    { 4, "SPARTA rotator (quaternion)", true, false, false, false, false,
      "/quaternion", "qW, -qZ, qX, -qY", "/roll", "/pitch", "/yaw", "/ypr", 2,
      "-180", "180", "180", "-180", "180", "-180", "9000" },
    { 5, "ambiX rotator (pitch, yaw, roll)", false, false, false, false, true,
      "/quaternions", "qW, qX, -qY, qZ", "/roll", "/pitch", "/yaw", "/rotation", 6,
      "-180", "180", "180", "-180", "-180", "180", "7120" },
    { 6, "ADM-OSC listener (yaw, pitch, roll)", false, false, false, false, true,
      "/quaternions", "qW, qX, -qY, qZ", "/roll", "/pitch", "/yaw", "/adm/lis/ypr", 2,
      "-180", "180", "-180", "180", "180", "-180", "4001" },
    { 7, "Mach1 orientation (yaw, pitch, roll)", false, false, false, false, true,
      "/quaternions", "qW, qX, -qY, qZ", "/roll", "/pitch", "/yaw", "/orientation", 2,
      "-180", "180", "-180", "180", "-180", "180", "9901" },
    { 8, "REAPER FX learn (0 to 1)", false, true, true, true, false,
      "/quaternions", "qW, qX, -qY, qZ", "/roll", "/pitch", "/yaw", "/rpy", 1,
      "0", "1", "0", "1", "0", "1", "8000" },
};

juce::File shippedFile()
{
    return juce::File (VANTOREL_SOURCE_DIR).getChildFile ("resources/Resources/presets.xml");
}

/** The control values after choosing a shipped preset. */
ConfigValues valuesOf (int id)
{
    PresetsFile presets;
    EXPECT_EQ (presets.loadFile (shippedFile()), PresetsFile::Status::loaded);

    ConfigValues v;
    EXPECT_TRUE (presets.applyTo (id, v));
    return v;
}

//==============================================================================
using Vec = std::array<double, 3>;
using Mat = std::array<Vec, 3>;

constexpr double degToRad = juce::MathConstants<double>::pi / 180.0;

Mat multiply (const Mat& a, const Mat& b)
{
    Mat m {};

    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i][j] += a[i][k] * b[k][j];

    return m;
}

Mat transpose (const Mat& a)
{
    return { { { a[0][0], a[1][0], a[2][0] }, { a[0][1], a[1][1], a[2][1] }, { a[0][2], a[1][2], a[2][2] } } };
}

/** Right-handed rotation by deg about axis 0 = x, 1 = y, 2 = z. */
Mat rotation (int axis, double deg)
{
    const auto c = std::cos (deg * degToRad), s = std::sin (deg * degToRad);

    switch (axis)
    {
        case 0:  return { { { 1, 0, 0 }, { 0, c, -s }, { 0, s, c } } };
        case 1:  return { { { c, 0, s }, { 0, 1, 0 }, { -s, 0, c } } };
        default: return { { { c, -s, 0 }, { s, c, 0 }, { 0, 0, 1 } } };
    }
}

Mat matrixOf (double w, double x, double y, double z)
{
    const auto n = std::sqrt (w * w + x * x + y * y + z * z);
    w /= n; x /= n; y /= n; z /= n;

    return { { { 1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y) },
               { 2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x) },
               { 2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y) } } };
}

double largestDifference (const Mat& a, const Mat& b)
{
    double d = 0;

    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            d = std::max (d, std::abs (a[i][j] - b[i][j]));

    return d;
}

//==============================================================================
/** A head pose, built the way the tracker reports it: X right, Y forward, Z up. */
struct Pose
{
    double turnRight = 0, lookUp = 0, tiltRight = 0;

    Quaternion quaternion() const
    {
        auto about = [] (double deg, double ax, double ay, double az)
        {
            const auto h = deg * degToRad / 2;
            return Quaternion { std::cos (h), ax * std::sin (h), ay * std::sin (h), az * std::sin (h) };
        };

        auto product = [] (const Quaternion& a, const Quaternion& b)
        {
            return Quaternion { a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
                                a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w };
        };

        // Turning right is clockwise seen from above: negative about the up axis.
        return product (product (about (-turnRight, 0, 0, 1), about (tiltRight, 0, 1, 0)),
                        about (lookUp, 1, 0, 0));
    }

    /** The rotation a scene rotator must apply, in the ambisonic frame (x front,
        y left, z up): the inverse of the head's rotation. */
    Mat sceneRotation() const
    {
        const auto q = quaternion();
        const Mat toAmbisonic { { { 0, 1, 0 }, { -1, 0, 0 }, { 0, 0, 1 } } };
        const auto head = multiply (multiply (toAmbisonic, matrixOf (q.w, q.x, q.y, q.z)),
                                    transpose (toAmbisonic));
        return transpose (head);
    }
};

/** What the program sends for a pose with these control values (reference at rest). */
struct Sent
{
    std::vector<float> quaternion, combined;
    float roll = 0, pitch = 0, yaw = 0;
};

Sent send (const ConfigValues& v, const Pose& pose)
{
    const auto b = EngineSettings::toEngineValues (v);
    const auto q = pose.quaternion();
    const double components[] = { q.w, q.x, q.y, q.z };

    Sent s;
    EXPECT_TRUE (b.quatKeyValid);

    for (int k = 0; k < b.quatOrder.size(); ++k)
        s.quaternion.push_back ((float) b.quatSigns[k] * (float) components[b.quatOrder[k]]);

    const auto angles = Orientation::toEulerAngles (q);
    s.roll  = Orientation::scaleAngle (angles.roll,  b.roll.min,  b.roll.max);
    s.pitch = Orientation::scaleAngle (angles.pitch, b.pitch.min, b.pitch.max);
    s.yaw   = Orientation::scaleAngle (angles.yaw,   b.yaw.min,   b.yaw.max);

    for (auto c : b.combinedOrder)
        s.combined.push_back (c == 'r' ? s.roll : (c == 'p' ? s.pitch : s.yaw));

    return s;
}

const Pose singleAxisPoses[] = {
    { 40, 0, 0 }, { -70, 0, 0 }, { 0, 25, 0 }, { 0, -35, 0 }, { 0, 0, 15 }, { 0, 0, -20 },
};

const Pose anyPoses[] = {
    { 40, 0, 0 }, { 0, 25, 0 }, { 0, 0, 15 }, { 120, 30, -10 }, { -90, -45, 20 }, { 170, 60, 35 },
};

//==============================================================================
// Receiver models, transcribed from each receiver's source.

/** IEM SceneRotator, "yaw -> pitch -> roll" sequence (its default). */
Mat iemFromYpr (double yaw, double pitch, double roll)
{
    const auto ca = std::cos (yaw * degToRad),   sa = std::sin (yaw * degToRad);
    const auto cb = std::cos (pitch * degToRad), sb = std::sin (pitch * degToRad);
    const auto cy = std::cos (roll * degToRad),  sy = std::sin (roll * degToRad);

    return { { { ca * cb, -sa * cb, sb },
               { sa * cy + ca * sb * sy, ca * cy - sa * sb * sy, -cb * sy },
               { sa * sy - ca * sb * cy, ca * sy + sa * sb * cy, cb * cy } } };
}

/** SPARTA rotator (Spatial_Audio_Framework), Euler path, yaw-pitch-roll order:
    frame rotations Rx (roll) Ry (pitch) Rz (yaw). */
Mat spartaFromYpr (double yaw, double pitch, double roll)
{
    auto frame = [] (int axis, double deg) { return transpose (rotation (axis, deg)); };
    return multiply (multiply (frame (0, roll), frame (1, pitch)), frame (2, yaw));
}

/** SPARTA rotator, quaternion path: the framework's quaternion2rotationMatrix. */
Mat spartaFromQuaternion (double w, double x, double y, double z)
{
    const auto n = std::sqrt (w * w + x * x + y * y + z * z);
    w /= n; x /= n; y /= n; z /= n;

    return { { { 2 * (w * w + z * z) - 1, 2 * (z * y - w * x), 2 * (z * x + w * y) },
               { 2 * (z * y + w * x), 2 * (w * w + y * y) - 1, 2 * (y * x - w * z) },
               { 2 * (z * x - w * y), 2 * (y * x + w * z), 2 * (w * w + x * x) - 1 } } };
}

/** ambiX rotator, "/rotation pitch yaw roll", rotation order roll-pitch-yaw: the
    directions are multiplied as row vectors by RotZ RotY RotX, yaw negated. */
Mat ambixFromPyr (double pitch, double yaw, double roll)
{
    const auto rot = multiply (multiply (rotation (2, -yaw), rotation (1, pitch)), rotation (0, roll));
    return transpose (rot);
}
}

//==============================================================================
TEST (ShippedPresets, FileHoldsExactlyTheDocumentedTable)
{
    PresetsFile presets;
    ASSERT_EQ (presets.loadFile (shippedFile()), PresetsFile::Status::loaded);

    const auto entries = presets.getEntries();
    ASSERT_EQ (entries.size(), std::size (shipped));
    ASSERT_EQ (presets.getRoot()->getNumChildElements(), (int) std::size (shipped));

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& t = shipped[i];
        SCOPED_TRACE (t.name);

        EXPECT_EQ (entries[i].id, t.id);
        EXPECT_EQ (entries[i].name, t.name);

        const auto v = valuesOf (t.id);
        EXPECT_EQ (v.quatsOscActive, t.q);
        EXPECT_EQ (v.rollOscActive, t.r);
        EXPECT_EQ (v.pitchOscActive, t.p);
        EXPECT_EQ (v.yawOscActive, t.y);
        EXPECT_EQ (v.combinedOscActive, t.rpy);
        EXPECT_EQ (v.quatsOscAddress, t.quatsOscAddress);
        EXPECT_EQ (v.quatsKey, t.quatsKey);
        EXPECT_EQ (v.rollOscAddress, t.rollOscAddress);
        EXPECT_EQ (v.pitchOscAddress, t.pitchOscAddress);
        EXPECT_EQ (v.yawOscAddress, t.yawOscAddress);
        EXPECT_EQ (v.combinedOscAddress, t.combinedOscAddress);
        EXPECT_EQ (v.combinedOrder, (CombinedOrder) t.combinedOrder);
        EXPECT_EQ (v.rollOscMin, t.rollMin);
        EXPECT_EQ (v.rollOscMax, t.rollMax);
        EXPECT_EQ (v.pitchOscMin, t.pitchMin);
        EXPECT_EQ (v.pitchOscMax, t.pitchMax);
        EXPECT_EQ (v.yawOscMin, t.yawMin);
        EXPECT_EQ (v.yawOscMax, t.yawMax);
        EXPECT_EQ (v.portNumber, t.port);

        // Every preset sets every control, so none leaks values from the previous one.
        auto repaired = v;
        EXPECT_FALSE (EngineSettings::repairTexts (repaired));

        for (auto* key : { "quatsOscAddress", "quatsKey", "rollOscAddress", "pitchOscAddress",
                           "yawOscAddress", "rpyOscAddress", "yprOrderCB", "rollOscMin", "rollOscMax",
                           "pitchOscMin", "pitchOscMax", "yawOscMin", "yawOscMax", "portNumber",
                           "quatsOscActive", "rollOscActive", "pitchOscActive", "yawOscActive",
                           "rpyOscActive" })
            EXPECT_TRUE (presets.findPreset (t.id)->hasAttribute (key)) << key;
    }
}

TEST (ShippedPresets, QuaternionPresetsCounterRotateTheSceneExactly)
{
    for (const auto& pose : anyPoses)
    {
        SCOPED_TRACE (juce::String (pose.turnRight) + " " + juce::String (pose.lookUp) + " "
                      + juce::String (pose.tiltRight));
        const auto expected = pose.sceneRotation();

        const auto iem = send (valuesOf (1), pose).quaternion;
        ASSERT_EQ (iem.size(), 4u);
        EXPECT_LT (largestDifference (matrixOf (iem[0], iem[1], iem[2], iem[3]), expected), 1e-5);

        const auto sparta = send (valuesOf (4), pose).quaternion;
        ASSERT_EQ (sparta.size(), 4u);
        EXPECT_LT (largestDifference (spartaFromQuaternion (sparta[0], sparta[1], sparta[2], sparta[3]),
                                      expected), 1e-5);
    }
}

TEST (ShippedPresets, AnglePresetsCounterRotateTheScene)
{
    for (const auto& pose : singleAxisPoses)
    {
        SCOPED_TRACE (juce::String (pose.turnRight) + " " + juce::String (pose.lookUp) + " "
                      + juce::String (pose.tiltRight));
        const auto expected = pose.sceneRotation();

        const auto iem = send (valuesOf (2), pose).combined;
        ASSERT_EQ (iem.size(), 3u);
        EXPECT_LT (largestDifference (iemFromYpr (iem[0], iem[1], iem[2]), expected), 1e-4);

        const auto sparta = send (valuesOf (3), pose).combined;
        ASSERT_EQ (sparta.size(), 3u);
        EXPECT_LT (largestDifference (spartaFromYpr (sparta[0], sparta[1], sparta[2]), expected), 1e-4);

        const auto ambix = send (valuesOf (5), pose).combined;
        ASSERT_EQ (ambix.size(), 3u);
        EXPECT_LT (largestDifference (ambixFromPyr (ambix[0], ambix[1], ambix[2]), expected), 1e-4);
    }

    // Turning first, then nodding a little: the receivers apply yaw innermost, as the
    // tracker's angles need; only the small pitch and roll trade places.
    const Pose turnedAndNodding { 75, 8, 4 };
    const auto expected = turnedAndNodding.sceneRotation();
    const auto iem = send (valuesOf (2), turnedAndNodding).combined;
    const auto sparta = send (valuesOf (3), turnedAndNodding).combined;
    const auto ambix = send (valuesOf (5), turnedAndNodding).combined;

    EXPECT_LT (largestDifference (iemFromYpr (iem[0], iem[1], iem[2]), expected), 0.01);
    EXPECT_LT (largestDifference (spartaFromYpr (sparta[0], sparta[1], sparta[2]), expected), 0.01);
    EXPECT_LT (largestDifference (ambixFromPyr (ambix[0], ambix[1], ambix[2]), expected), 0.01);
}

TEST (ShippedPresets, ListenerPresetsReportTheHeadInTheirConvention)
{
    // ADM-OSC: yaw positive to the left, pitch up, roll tilting right.
    // Mach1: yaw positive to the right, pitch up, roll tilting right.
    for (const auto& pose : singleAxisPoses)
    {
        const auto adm = send (valuesOf (6), pose).combined;
        const auto mach1 = send (valuesOf (7), pose).combined;
        ASSERT_EQ (adm.size(), 3u);
        ASSERT_EQ (mach1.size(), 3u);

        EXPECT_NEAR (adm[0], -pose.turnRight, 1e-3);
        EXPECT_NEAR (adm[1], pose.lookUp, 1e-3);
        EXPECT_NEAR (adm[2], pose.tiltRight, 1e-3);

        EXPECT_NEAR (mach1[0], pose.turnRight, 1e-3);
        EXPECT_NEAR (mach1[1], pose.lookUp, 1e-3);
        EXPECT_NEAR (mach1[2], pose.tiltRight, 1e-3);
    }
}

TEST (ShippedPresets, ReaperPresetSendsNormalisedAngles)
{
    const auto rest = send (valuesOf (8), {});
    EXPECT_FLOAT_EQ (rest.roll, 0.5f);
    EXPECT_FLOAT_EQ (rest.pitch, 0.5f);
    EXPECT_FLOAT_EQ (rest.yaw, 0.5f);

    // REAPER learns one parameter per address: each angle comes on its own, and
    // nothing else is sent.
    EXPECT_EQ (MessageKinds::describe (EngineSettings::toEngineValues (valuesOf (8)), true),
               juce::String ("messages: roll /roll, pitch /pitch, yaw /yaw"));

    EXPECT_NEAR (send (valuesOf (8), { 90, 0, 0 }).yaw, 0.75, 1e-5);
    EXPECT_NEAR (send (valuesOf (8), { 0, -45, 0 }).pitch, 0.375, 1e-5);
    EXPECT_NEAR (send (valuesOf (8), { 0, 0, 45 }).roll, 0.625, 1e-5);
}
