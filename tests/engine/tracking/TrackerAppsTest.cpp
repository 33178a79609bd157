#include "EngineTestSupport.h"
#include "support/FreeUdpPort.h"
#include "programs/headless/CalibrationPlayer.h"
#include "logic/config/EngineSettings.h"
#include "logic/config/TrackersFile.h"
#include "logic/status/CalibrationText.h"
#include "support/AxisRotation.h"
#include "support/RawOsc.h"

#include <functional>

using namespace EngineTestSupport;
using TestSupport::aboutAxis;

/*  Each app of the shipped trackers.xml sends what its source sends (addresses with a
    device id, its argument order, types and units, ZIG SIM's bundles) to the engine's
    tracker port, and a turn of 30, a nod of 20 and a tilt of 15 degrees each come out
    on their own axis. The phone apps report the phone: lying flat on the head, screen
    up and its top forward, its axes are the head's (the shipped bodyAxes "x, y, z"),
    so no mounting calibration is needed for that mounting; its heading, arbitrary in
    both apps' worlds, is taken away by Reset as a user does.
*/
namespace
{
struct Pose
{
    double yaw, pitch, roll;
};

class TrackerApps  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto shipped = juce::File (VANTOREL_SOURCE_DIR).getChildFile ("resources/Resources/trackers.xml");
        ASSERT_EQ (trackers.loadFile (shipped), TrackersFile::Status::loaded);
        ASSERT_TRUE (trackers.getProblems().isEmpty()) << trackers.getProblems().joinIntoString ("\n");

        auto output = outputTo ("127.0.0.1", peer.getPort());
        output.roll = { true, "/roll", -180.0f, 180.0f };
        output.pitch = { true, "/pitch", -180.0f, 180.0f };
        output.yaw = { true, "/yaw", -180.0f, 180.0f };
        engine.setOutputs (output, {});
        engine.setTrackerForms (trackers.getForms());

        port = TestSupport::freeUdpPort();
        ASSERT_GT (port, 0);
        engine.setTrackerPort (port);
        ASSERT_TRUE (engine.startOscInput());
    }

    void send (const std::string& bytes)
    {
        ASSERT_EQ (sender.write ("127.0.0.1", port, bytes.data(), (int) bytes.size()), (int) bytes.size());
    }

    // The pose the engine sends for the next sample.
    Pose nextPose()
    {
        Pose pose { 999, 999, 999 };
        const auto roll = peer.receive(), pitch = peer.receive(), yaw = peer.receive();

        if (! roll.has_value() || ! pitch.has_value() || ! yaw.has_value())
        {
            ADD_FAILURE() << "no pose came out";
            return pose;
        }

        EXPECT_EQ (roll->address + pitch->address + yaw->address, "/roll/pitch/yaw");
        return { yaw->values.at (0), pitch->values.at (0), roll->values.at (0) };
    }

    // Reset at an arbitrary heading, then each motion alone on its own axis, each
    // sent as the app sends the phone's (or the head's) orientation in its world.
    void checkTurnNodAndTilt (const std::function<std::string (const Quaternion& orientationInWorld)>& datagramOf,
                              const Quaternion& phoneOnHead = {}, double headingDegrees = 70.0)
    {
        const auto heading = aboutAxis (2, headingDegrees);
        send (datagramOf (Orientation::multiply (heading, phoneOnHead)));
        nextPose();
        engine.resetOrientation();

        struct Motion
        {
            const char* what;
            Quaternion head;
            Pose expected;
        };

        const Motion motions[] = {
            { "a turn of 30 degrees to the right", aboutAxis (2, -30.0), { 30.0, 0.0, 0.0 } },
            { "a nod of 20 degrees up", aboutAxis (0, 20.0), { 0.0, 20.0, 0.0 } },
            { "a tilt of 15 degrees to the right", aboutAxis (1, 15.0), { 0.0, 0.0, 15.0 } },
        };

        for (const auto& m : motions)
        {
            send (datagramOf (Orientation::multiply (Orientation::multiply (heading, m.head), phoneOnHead)));
            const auto pose = nextPose();
            EXPECT_NEAR (pose.yaw, m.expected.yaw, 0.1) << m.what;
            EXPECT_NEAR (pose.pitch, m.expected.pitch, 0.1) << m.what;
            EXPECT_NEAR (pose.roll, m.expected.roll, 0.1) << m.what;
        }
    }

    // A malformed message at the app's address is counted, and nothing comes out:
    // the sample after it is the next datagram.
    void checkMalformedCounted (const std::string& malformed, const std::string& sample)
    {
        const auto before = malformedSoFar();
        send (malformed);
        send (sample);
        nextPose();
        EXPECT_EQ (malformedSoFar(), before + 1);
    }

    std::uint64_t malformedSoFar()
    {
        engine.poll();
        return engine.getStatus().activity.malformedSinceStart;
    }

    juce::String appShown()
    {
        engine.poll();
        return StatusText::input (engine.getStatus()).text.upToFirstOccurrenceOf (",", false, false);
    }

    TrackersFile trackers;
    OscTestPeer peer;
    TrackingEngine engine;
    juce::DatagramSocket sender { false };
    int port = 0;
};

// ZIG SIM's bundle: its device's details first, then the quaternion x, y, z, w.
RawOsc zigSimDeviceInfo (const std::string& id)
{
    return RawOsc::message ("/" + id + "/deviceinfo", ",ssssii")
        .string ("iPhone").string (id).string ("ios").string ("17.2").i (1179).i (2556);
}

std::string zigSimBundle (const std::string& id, const Quaternion& q)
{
    return RawOsc::bundle ({ zigSimDeviceInfo (id),
                             RawOsc::message ("/ZIGSIM/" + id + "/quaternion", ",dddd").d (q.x).d (q.y).d (q.z).d (q.w) })
        .bytes;
}
} // namespace

TEST_F (TrackerApps, ZigSimsBundlesInItsSourcesFormAndItsDocumentations)
{
    const std::string id = "Q7ZK2M9XWB41TD0E";

    // Its current source: "/ZIGSIM/<id>/quaternion", Swift Doubles as float64.
    checkTurnNodAndTilt ([&] (const Quaternion& q)
    {
        return RawOsc::bundle ({ zigSimDeviceInfo (id),
                                 RawOsc::message ("/ZIGSIM/" + id + "/quaternion", ",dddd").d (q.x).d (q.y).d (q.z).d (q.w) })
            .bytes;
    });

    // Its documentation and older releases: "/<id>/quaternion" as float32, after
    // the other motion messages.
    checkTurnNodAndTilt ([&] (const Quaternion& q)
    {
        return RawOsc::bundle ({ zigSimDeviceInfo (id),
                                 RawOsc::message ("/" + id + "/accel", ",fff").f (0.0f).f (0.0f).f (-1.0f),
                                 RawOsc::message ("/" + id + "/quaternion", ",ffff")
                                     .f ((float) q.x).f ((float) q.y).f ((float) q.z).f ((float) q.w) })
            .bytes;
    });

    const auto good = RawOsc::bundle ({ zigSimDeviceInfo (id),
                                        RawOsc::message ("/ZIGSIM/" + id + "/quaternion", ",dddd").d (0).d (0).d (0).d (1) });
    checkMalformedCounted (RawOsc::bundle ({ zigSimDeviceInfo (id),
                                             RawOsc::message ("/ZIGSIM/" + id + "/quaternion", ",ddd").d (0).d (0).d (1) })
                               .bytes,
                           good.bytes);
    EXPECT_EQ (appShown(), "ZIG SIM");
}

TEST_F (TrackerApps, Sensors2OscsRotationVectorsWithAndWithoutTheirTrailingSlash)
{
    // "/rotationvector/": x, y, z, w and the heading's accuracy in radians.
    checkTurnNodAndTilt ([] (const Quaternion& q)
    {
        return RawOsc::message ("/rotationvector/", ",fffff")
            .f ((float) q.x).f ((float) q.y).f ((float) q.z).f ((float) q.w).f (0.35f).bytes;
    });

    // "/gamerotationvector" x, y, z, w, as a bundle (its option).
    checkTurnNodAndTilt ([] (const Quaternion& q)
    {
        return RawOsc::bundle ({ RawOsc::message ("/gamerotationvector", ",ffff")
                                     .f ((float) q.x).f ((float) q.y).f ((float) q.z).f ((float) q.w) }).bytes;
    });

    // Older versions: x, y, z alone, w computed as Android does.
    checkTurnNodAndTilt ([] (const Quaternion& q)
    {
        const auto sign = q.w < 0.0 ? -1.0 : 1.0;
        return RawOsc::message ("/gamerotationvector/", ",fff")
            .f ((float) (sign * q.x)).f ((float) (sign * q.y)).f ((float) (sign * q.z)).bytes;
    });

    checkMalformedCounted (RawOsc::message ("/rotationvector/", ",ff").f (0).f (0).bytes,
                           RawOsc::message ("/rotationvector/", ",fffff").f (0).f (0).f (0).f (1).f (-1).bytes);
    EXPECT_EQ (appShown(), "Sensors2OSC");
}

TEST_F (TrackerApps, M1AirPodOscsOrientationInDegrees)
{
    // The head's own angles: yaw positive right, pitch up, roll right.
    const auto orientation = [] (double yaw, double pitch, double roll)
    {
        return RawOsc::message ("/orientation", ",fff").f ((float) yaw).f ((float) pitch).f ((float) roll).bytes;
    };

    send (orientation (0, 0, 0));
    nextPose();

    const struct
    {
        Pose sent;
        const char* what;
    } motions[] = {
        { { 30, 0, 0 }, "a turn of 30 degrees to the right" },
        { { 0, 20, 0 }, "a nod of 20 degrees up" },
        { { 0, 0, 15 }, "a tilt of 15 degrees to the right" },
    };

    for (const auto& m : motions)
    {
        send (orientation (m.sent.yaw, m.sent.pitch, m.sent.roll));
        const auto pose = nextPose();
        EXPECT_NEAR (pose.yaw, m.sent.yaw, 0.1) << m.what;
        EXPECT_NEAR (pose.pitch, m.sent.pitch, 0.1) << m.what;
        EXPECT_NEAR (pose.roll, m.sent.roll, 0.1) << m.what;
    }

    checkMalformedCounted (RawOsc::message ("/orientation", ",fffs").f (0).f (0).f (0).string ("x").bytes, orientation (0, 0, 0));
    EXPECT_EQ (appShown(), "M1-AirPodOSC");
}

TEST_F (TrackerApps, APhoneWornAtATiltReadsTheHeadAfterTheMountingCalibration)
{
    // ZIG SIM's phone on a headband, tipped 45 degrees front down with a heading of
    // 31 degrees (CalibrationPlayer's mounting): its axes are not the head's, so the
    // mounting calibration finds the turn between them from its messages alone.
    const std::string id = "Q7ZK2M9XWB41TD0E";
    engine.startCalibration();

    const CalibrationPlayer player {
        [&] (const Quaternion& phone) { send (zigSimBundle (id, phone)); },
        [&] (const juce::String& start)
        {
            return ("calibration: " + CalibrationText::stepLine (engine.getCalibration())).startsWith (start);
        },
        // The player's pace; what comes out meanwhile is read, so the peer's buffer
        // never fills and drops the outputs looked for below.
        [&] (int ms)
        {
            const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

            for (auto left = ms; left > 0; left = (int) (end - juce::Time::getMillisecondCounterHiRes()))
                peer.receive (left);
        } };

    ASSERT_TRUE (player.play (30.0));
    const auto result = engine.getCalibration().result;
    ASSERT_TRUE (result.ok) << result.reason;
    engine.cancelCalibration();

    MotionSettings motion;
    motion.mounting = result.rotation;
    engine.setMotion (motion);

    // The calibration's samples came out too: read up to a sentinel sent after the
    // mounting applies, a tilt of 60 degrees that reads as one only through it.
    send (zigSimBundle (id, CalibrationPlayer::sensorFor (aboutAxis (1, 60.0))));

    for (;;)
    {
        const auto m = peer.receive();
        ASSERT_TRUE (m.has_value()) << "the sentinel never came out";

        if (m->address == "/roll" && std::abs (m->values.at (0) - 60.0f) < 0.5f)
            break;
    }

    ASSERT_TRUE (peer.receive().has_value());   // its pitch
    ASSERT_TRUE (peer.receive().has_value());   // its yaw

    checkTurnNodAndTilt ([&] (const Quaternion& q) { return zigSimBundle (id, q); }, Orientation::aboutAxis (0, -45.0), 31.0);
}

//==============================================================================
// The user's own form, from the settings as the Options window and the bridge's
// flags write them: read as a file entry is, named "custom", before the file's.
namespace
{
std::optional<TrackerForm> customFormOf (const char* address, const char* arguments,
                                         TrackerAngleUnit unit = TrackerAngleUnit::degrees)
{
    ConfigValues values;
    values.customTrackerAddress = address;
    values.customTrackerArguments = arguments;
    values.customTrackerUnit = unit;
    return EngineSettings::toEngineValues (values).customTrackerForm;
}
}

TEST_F (TrackerApps, AUsersOwnFormReadsItsAddressOrderAndUnit)
{
    // A quaternion in another order and signs, at a pattern with a device id.
    const auto quaternion = customFormOf ("/rig/*/orientation", "w, -y, x, z");
    ASSERT_TRUE (quaternion.has_value());
    engine.setCustomTrackerForm (quaternion);

    checkTurnNodAndTilt ([] (const Quaternion& q)
    {
        return RawOsc::message ("/rig/7/orientation", ",ffff")
            .f ((float) q.w).f ((float) -q.y).f ((float) q.x).f ((float) q.z).bytes;
    });

    engine.poll();
    const auto shown = StatusText::input (engine.getStatus()).text;
    EXPECT_TRUE (shown.startsWith ("custom, ") && shown.contains (" Hz")) << shown;

    // Three angles in radians, yaw sent positive to the left.
    const auto angles = customFormOf ("/angles", "roll, -yaw, pitch", TrackerAngleUnit::radians);
    ASSERT_TRUE (angles.has_value());
    engine.setCustomTrackerForm (angles);

    const auto radians = [] (double degrees) { return (float) juce::degreesToRadians (degrees); };
    send (RawOsc::message ("/angles", ",fff").f (0).f (0).f (0).bytes);
    nextPose();
    engine.resetOrientation();   // the quaternion's heading taken away again
    send (RawOsc::message ("/angles", ",fff").f (0).f (radians (-30.0)).f (0).bytes);
    const auto pose = nextPose();
    EXPECT_NEAR (pose.yaw, 30.0, 0.1);
    EXPECT_NEAR (pose.pitch, 0.0, 0.1);
    EXPECT_NEAR (pose.roll, 0.0, 0.1);
    EXPECT_EQ (appShown(), "custom");
}

TEST_F (TrackerApps, AUsersOwnFormWinsOverTheFilesEntryForTheSameAddress)
{
    // M1-AirPodOSC's address, its numbers read in another order: pitch first.
    engine.setCustomTrackerForm (customFormOf ("/orientation", "pitch, yaw, roll"));
    const auto orientation = [] (double first, double second)
    {
        return RawOsc::message ("/orientation", ",fff").f ((float) first).f ((float) second).f (0.0f).bytes;
    };

    send (orientation (0, 0));
    nextPose();
    send (orientation (0, 30));
    auto pose = nextPose();
    EXPECT_NEAR (pose.yaw, 30.0, 0.1);
    EXPECT_NEAR (pose.pitch, 0.0, 0.1);
    EXPECT_EQ (appShown(), "custom");

    // No own form: the file's entry reads the same message again.
    engine.setCustomTrackerForm (std::nullopt);
    send (orientation (0, 30));
    pose = nextPose();
    EXPECT_NEAR (pose.yaw, 0.0, 0.1);
    EXPECT_NEAR (pose.pitch, 30.0, 0.1);
    EXPECT_EQ (appShown(), "M1-AirPodOSC");
}
