#include "EngineTestSupport.h"
#include "support/AxisRotation.h"

#include <cmath>
#include <limits>

using namespace EngineTestSupport;
using TestSupport::aboutAxis;

namespace
{
class EngineOutput  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mainOutput = outputTo ("127.0.0.1", peer.getPort());
        engine.setOutputs (mainOutput, {});
    }

    // Processes a sample whose only enabled output is known, proving that nothing
    // else was sent before it.
    void expectNothingSentBefore (const Quaternion& marker, const juce::String& firstAddress, float firstValue)
    {
        engine.processSample (marker);
        expectNext (peer, firstAddress, { firstValue }, 1e-4f);
    }

    OscTestPeer peer;
    OutputSettings mainOutput;
    TrackingEngine engine;
};

const Quaternion identity;
// cos 45 and sin 45 differ in the last bit; exactly these values keep the quarter
// turns clear of the gimbal-lock rounding at +-90 degrees of roll.
const auto c45 = std::cos (juce::MathConstants<double>::pi / 4.0);
const auto s45 = std::sin (juce::MathConstants<double>::pi / 4.0);
}

TEST_F (EngineOutput, WorkedExamplesSendEveryMessageInOrder)
{
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, {});

    struct Case
    {
        const char* name;
        Quaternion sample;
        float roll, pitch, yaw;
    };

    const auto tilted = [] {
        // 30 degrees about Y after 120 degrees about X.
        const auto a = aboutAxis (1, 30.0), b = aboutAxis (0, 120.0);
        return Quaternion { a.w * b.w - a.y * b.y, a.w * b.x + a.y * b.z, a.w * b.y + a.y * b.w, a.w * b.z - a.y * b.x };
    }();

    const Case cases[] = {
        { "identity", { 1.0, 0.0, 0.0, 0.0 }, 0.0f, 0.0f, 0.0f },
        { "not normalised", { 2.0, 0.0, 0.0, 0.0 }, 0.0f, 0.0f, 0.0f },
        { "90 about X", { c45, s45, 0.0, 0.0 }, 0.0f, 90.0f, 0.0f },
        { "90 about Y", { c45, 0.0, s45, 0.0 }, 90.0f, 0.0f, 0.0f },
        { "90 about Z", { c45, 0.0, 0.0, s45 }, 0.0f, 0.0f, -90.0f },
        { "30 about Y after 120 about X", tilted, -30.0f, 120.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine.processSample (c.sample);

        const auto n = std::sqrt (c.sample.w * c.sample.w + c.sample.x * c.sample.x
                                  + c.sample.y * c.sample.y + c.sample.z * c.sample.z);
        const auto sr = (c.roll + 180.0f) / 360.0f, sp = (c.pitch + 180.0f) / 360.0f, sy = (c.yaw + 180.0f) / 360.0f;

        expectNext (peer, "/quat", { (float) (c.sample.w / n), (float) (c.sample.x / n),
                                     (float) (-c.sample.y / n), (float) (c.sample.z / n) });
        expectNext (peer, "/roll", { sr });
        expectNext (peer, "/pitch", { sp });
        expectNext (peer, "/yaw", { sy });
        expectNext (peer, "/rpy", { sr, sp, sy });

        EXPECT_NEAR (engine.getRoll(), c.roll, 1e-3f);
        EXPECT_NEAR (engine.getPitch(), c.pitch, 1e-3f);
        EXPECT_NEAR (engine.getYaw(), c.yaw, 1e-3f);
        EXPECT_NEAR (engine.getScaledRoll(), sr, 1e-5f);
        EXPECT_NEAR (engine.getScaledPitch(), sp, 1e-5f);
        EXPECT_NEAR (engine.getScaledYaw(), sy, 1e-5f);
    }
}

TEST_F (EngineOutput, WireBytesAreStandardOsc)
{
    mainOutput.roll = { true, "/roll", 0.0f, 1.0f };
    engine.setOutputs (mainOutput, {});
    engine.processSample (identity);

    const auto m = peer.receive();
    ASSERT_TRUE (m.has_value());
    const char expected[] = { '/', 'r', 'o', 'l', 'l', 0, 0, 0, ',', 'f', 0, 0, 0x3f, 0x00, 0x00, 0x00 };
    EXPECT_EQ (m->bytes, juce::MemoryBlock (expected, sizeof (expected)));
}

TEST_F (EngineOutput, QuaternionOrderAndSigns)
{
    mainOutput.roll = { true, "/roll", 0.0f, 1.0f };
    engine.setOutputs (mainOutput, {});
    const Quaternion sample { 0.5, 0.5, -0.5, 0.5 };

    mainOutput.quatEnabled = true;
    mainOutput.quatAddress = "/q";
    mainOutput.quatOrder = { 3, 0, 1, 2 };
    mainOutput.quatSigns = { 1, 1, 1, 1 };
    engine.setOutputs (mainOutput, {});
    engine.processSample (sample);
    expectNext (peer, "/q", { 0.5f, 0.5f, 0.5f, -0.5f });
    peer.drain();

    // An index outside 0..3 sends zero, negative with a negative sign.
    mainOutput.quatOrder = { 9, 1, 2, 3 };
    mainOutput.quatSigns = { -1, -1, -1, -1 };
    engine.setOutputs (mainOutput, {});
    engine.processSample (sample);
    const auto m = peer.receive();
    ASSERT_TRUE (m.has_value());
    ASSERT_EQ (m->values.size(), 4u);
    EXPECT_EQ (m->values[0], 0.0f);
    EXPECT_TRUE (std::signbit (m->values[0]));
    EXPECT_EQ (m->values[1], -0.5f);
    peer.drain();

    // Three entries: no quaternion message, but the angles still go out.
    mainOutput.quatOrder = { 0, 1, 2 };
    mainOutput.quatSigns = { 1, 1, 1, 1 };
    engine.setOutputs (mainOutput, {});
    expectNothingSentBefore ({ c45, 0.0, s45, 0.0 }, "/roll", 0.75f);
}

TEST_F (EngineOutput, CombinedMessageOrderAndUnknownCodes)
{
    mainOutput.roll = { true, "/roll", 0.0f, 1.0f };
    mainOutput.pitch = { true, "/pitch", 0.0f, 1.0f };
    mainOutput.yaw = { true, "/yaw", 0.0f, 1.0f };
    engine.setOutputs (mainOutput, {});

    // Roll 0, pitch 90 and yaw -90: three distinct values, 0.5, 0.75 and 0.25.
    const Quaternion sample { 0.5, 0.5, 0.5, 0.5 };

    mainOutput.combinedEnabled = true;
    mainOutput.combinedAddress = "/ypr";
    mainOutput.combinedOrder = "ypr";
    engine.setOutputs (mainOutput, {});
    engine.processSample (sample);
    expectNext (peer, "/roll", { 0.5f }, 1e-4f);
    expectNext (peer, "/pitch", { 0.75f }, 1e-4f);
    expectNext (peer, "/yaw", { 0.25f }, 1e-4f);
    expectNext (peer, "/ypr", { 0.25f, 0.75f, 0.5f }, 1e-4f);

    for (const auto* unknown : { "RPY", "" })
    {
        SCOPED_TRACE (unknown);
        mainOutput.combinedOrder = unknown;
        engine.setOutputs (mainOutput, {});
        engine.processSample (sample);
        expectNext (peer, "/roll", { 0.5f }, 1e-4f);
        expectNext (peer, "/pitch", { 0.75f }, 1e-4f);
        expectNext (peer, "/yaw", { 0.25f }, 1e-4f);
        expectNothingSentBefore (identity, "/roll", 0.5f);
        peer.drain();
    }
}

TEST_F (EngineOutput, WithEveryOutputOffNothingIsSentButTheAnglesUpdate)
{
    engine.processSample ({ c45, s45, 0.0, 0.0 });
    EXPECT_NEAR (engine.getPitch(), 90.0f, 1e-4f);

    // Even with ranges configured, switched-off messages stay silent.
    mainOutput.roll = { false, "/roll", 0.0f, 1.0f };
    mainOutput.pitch = { false, "/pitch", 0.0f, 1.0f };
    engine.setOutputs (mainOutput, {});
    engine.processSample ({ c45, s45, 0.0, 0.0 });
    EXPECT_NEAR (engine.getScaledPitch(), 0.75f, 1e-5f);

    mainOutput.roll = { true, "/roll", 0.0f, 1.0f };
    engine.setOutputs (mainOutput, {});
    expectNothingSentBefore ({ c45, 0.0, -s45, 0.0 }, "/roll", 0.25f);
}

TEST_F (EngineOutput, RangesThatAreNoFiniteFloatsNeverPutNonNumbersOnTheWire)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto biggest = std::numeric_limits<float>::max();

    // A bound that is not finite counts as 0; bounds at a float's limits still give
    // a finite value.
    mainOutput.roll = { true, "/roll", nan, 1.0f };
    mainOutput.pitch = { true, "/pitch", -inf, inf };
    mainOutput.yaw = { true, "/yaw", -biggest, biggest };
    engine.setOutputs (mainOutput, {});
    engine.processSample ({ c45, s45, 0.0, 0.0 });   // pitch 90

    expectNext (peer, "/roll", { 0.5f }, 1e-6f);
    expectNext (peer, "/pitch", { 0.0f }, 0.0f);
    expectNext (peer, "/yaw", { 0.0f }, 0.0f);
    EXPECT_TRUE (std::isfinite (engine.getScaledRoll()) && std::isfinite (engine.getScaledPitch())
                 && std::isfinite (engine.getScaledYaw()));

    mainOutput.yaw = { true, "/yaw", 0.0f, biggest };
    engine.setOutputs (mainOutput, {});
    engine.processSample ({ c45, 0.0, 0.0, s45 });   // a quarter turn of yaw
    expectNext (peer, "/roll", { 0.5f }, 1e-6f);
    expectNext (peer, "/pitch", { 0.0f }, 0.0f);
    const auto yaw = peer.receive();
    ASSERT_TRUE (yaw.has_value());
    ASSERT_EQ (yaw->values.size(), 1u);
    EXPECT_TRUE (std::isfinite (yaw->values[0]));
    EXPECT_GT (yaw->values[0], biggest / 8.0f);
}

TEST_F (EngineOutput, ARejectedAddressSkipsOnlyItsOwnMessage)
{
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    mainOutput.roll = { true, "/ro ll", 0.0f, 1.0f };
    engine.setOutputs (mainOutput, {});
    engine.processSample ({ c45, s45, 0.0, 0.0 });

    expectNext (peer, "/quat", { (float) c45, (float) s45, -0.0f, 0.0f });
    expectNext (peer, "/pitch", { 0.75f }, 1e-4f);
    expectNext (peer, "/yaw", { 0.5f });
    expectNext (peer, "/rpy", { 0.5f, 0.75f, 0.5f }, 1e-4f);
    EXPECT_NEAR (engine.getPitch(), 90.0f, 1e-4f);

    // A bad quaternion address no longer freezes the angles either.
    mainOutput.roll = { true, "/roll", 0.0f, 1.0f };
    mainOutput.quatAddress = "/qu#at";
    engine.setOutputs (mainOutput, {});
    engine.processSample ({ c45, 0.0, s45, 0.0 });
    expectNext (peer, "/roll", { 0.75f }, 1e-4f);
    EXPECT_NEAR (engine.getRoll(), 90.0f, 1e-4f);
    EXPECT_NEAR (engine.getScaledRoll(), 0.75f, 1e-5f);

    // Correcting the address brings the message back.
    mainOutput.quatAddress = "/quat";
    mainOutput.quatSigns = { 1, 1, 1, 1 };
    engine.setOutputs (mainOutput, {});
    peer.drain();
    engine.processSample (identity);
    expectNext (peer, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
}

TEST_F (EngineOutput, ARejectedAddressIsReportedAndEveryMessageItCostsCounted)
{
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, {});
    EXPECT_EQ (StatusText::output (engine.getStatus()).text, "sending");

    mainOutput.roll = { true, "/ro ll", 0.0f, 1.0f };
    mainOutput.combinedAddress = "/r#py";
    mainOutput.combinedOrder = "ypr";
    engine.setOutputs (mainOutput, {});

    // Known as soon as it is set, before any sample.
    auto status = engine.getStatus();
    EXPECT_EQ (status.main.rejectedAddresses, juce::StringArray ("/ro ll", "/r#py"));
    EXPECT_EQ (status.droppedForAddress, 0u);
    EXPECT_EQ (StatusText::output (status).text, "2 addresses rejected");

    for (int i = 0; i < 3; ++i)
        engine.processSample (identity);

    EXPECT_EQ (engine.getStatus().droppedForAddress, 6u);

    // A message switched off costs nothing and is not reported.
    mainOutput.roll.enabled = false;
    mainOutput.combinedAddress = "/rpy";
    engine.setOutputs (mainOutput, {});
    engine.processSample (identity);
    status = engine.getStatus();
    EXPECT_TRUE (status.main.rejectedAddresses.isEmpty());
    EXPECT_EQ (status.droppedForAddress, 6u);
    EXPECT_EQ (StatusText::output (status).text, "sending");

    // Everything off is said as such.
    mainOutput.quatEnabled = false;
    mainOutput.pitch.enabled = false;
    mainOutput.yaw.enabled = false;
    mainOutput.combinedEnabled = false;
    engine.setOutputs (mainOutput, {});
    EXPECT_EQ (StatusText::output (engine.getStatus()).text, "all messages off");
}

TEST_F (EngineOutput, SamplesWithoutDirectionAreDroppedAndNeverBecomeTheReference)
{
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, {});
    const Quaternion valid { c45, s45, 0.0, 0.0 };
    engine.processSample (valid);
    peer.drain();

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    for (const auto& bad : { Quaternion { 0.0, 0.0, 0.0, 0.0 }, Quaternion { nan, nan, nan, nan },
                             Quaternion { 1.0, 0.0, nan, 0.0 }, Quaternion { inf, 0.0, 0.0, 0.0 } })
    {
        engine.processSample (bad);
        EXPECT_NEAR (engine.getPitch(), 90.0f, 1e-4f);
        EXPECT_NEAR (engine.getScaledPitch(), 0.75f, 1e-5f);
        EXPECT_TRUE (std::isfinite (engine.getRoll()) && std::isfinite (engine.getYaw()));
    }

    // Reset now takes the last valid sample, so that same pose reads as straight ahead.
    engine.resetOrientation();
    engine.processSample (valid);
    expectNext (peer, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_EQ (engine.getPitch(), 0.0f);
    EXPECT_EQ (engine.getRoll(), 0.0f);
}

TEST_F (EngineOutput, ResetTakesTheNormalisedLastSample)
{
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, {});

    // Before any sample the reference is the identity and every result is 0.
    engine.resetOrientation();
    EXPECT_EQ (engine.getRoll(), 0.0f);
    EXPECT_EQ (engine.getScaledYaw(), 0.0f);
    engine.processSample ({ c45, s45, 0.0, 0.0 });
    EXPECT_NEAR (engine.getPitch(), 90.0f, 1e-4f);

    // Reset sends nothing and recomputes nothing.
    engine.resetOrientation();
    EXPECT_NEAR (engine.getPitch(), 90.0f, 1e-4f);
    peer.drain();

    // A turned reference and the same sample: all zero.
    engine.processSample ({ c45, s45, 0.0, 0.0 });
    expectNext (peer, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_EQ (engine.getPitch(), 0.0f);
    peer.drain();

    // A non-unit sample is stored normalised: referenced to (2, 0, 0, 0), a quarter
    // turn about X still reads as a quarter turn.
    engine.processSample ({ 2.0, 0.0, 0.0, 0.0 });
    engine.resetOrientation();
    peer.drain();
    engine.processSample ({ c45, s45, 0.0, 0.0 });
    EXPECT_NEAR (engine.getPitch(), 90.0f, 1e-4f);
    expectNext (peer, "/quat", { (float) c45, (float) s45, 0.0f, 0.0f });
}

TEST_F (EngineOutput, YawOnlyResetReReferencesTheHeadingAlone)
{
    const auto pose = Orientation::fromEulerAngles (40.0, 10.0, 5.0);
    engine.processSample (pose);

    engine.setResetYawOnly (true);
    engine.resetOrientation();
    engine.processSample (pose);
    EXPECT_NEAR (engine.getYaw(), 0.0f, 0.01f);
    EXPECT_NEAR (engine.getPitch(), 10.0f, 0.01f);
    EXPECT_NEAR (engine.getRoll(), 5.0f, 0.01f);

    // Turning further still reads from the new heading; pitch and roll stay measured
    // against gravity.
    engine.processSample (Orientation::fromEulerAngles (70.0, -20.0, 0.0));
    EXPECT_NEAR (engine.getYaw(), 30.0f, 0.01f);
    EXPECT_NEAR (engine.getPitch(), -20.0f, 0.01f);
    EXPECT_NEAR (engine.getRoll(), 0.0f, 0.01f);

    // Switched off again, Reset takes the whole pose.
    engine.setResetYawOnly (false);
    engine.processSample (pose);
    engine.resetOrientation();
    engine.processSample (pose);
    EXPECT_EQ (engine.getYaw(), 0.0f);
    EXPECT_EQ (engine.getPitch(), 0.0f);
    EXPECT_EQ (engine.getRoll(), 0.0f);
}

TEST_F (EngineOutput, AChangeOfSeveralMessagesTakesEffectAsAWhole)
{
    mainOutput.roll = { true, "/roll", 0.0f, 1.0f };
    engine.setOutputs (mainOutput, {});

    {
        auto changed = mainOutput;
        changed.roll = { true, "/r2", 10.0f, 11.0f };
        changed.pitch = { true, "/p2", 10.0f, 11.0f };

        // Until the change is handed over, samples use the old settings only.
        engine.processSample (identity);
        expectNext (peer, "/roll", { 0.5f });
        EXPECT_EQ (engine.getScaledPitch(), 0.0f);

        engine.setOutputs (changed, {});
    }

    engine.processSample (identity);
    expectNext (peer, "/r2", { 10.5f });
    expectNext (peer, "/p2", { 10.5f });
}

TEST_F (EngineOutput, TargetIsReconnectedOnlyWhenItChanges)
{
    mainOutput.roll = { true, "/roll", 0.0f, 1.0f };
    engine.setOutputs (mainOutput, {});

    engine.processSample (identity);
    const auto first = peer.receive();
    ASSERT_TRUE (first.has_value());

    // Same host and port: the same socket (same source port) keeps sending.
    engine.setOutputs (mainOutput, {});
    engine.processSample (identity);
    const auto second = peer.receive();
    ASSERT_TRUE (second.has_value());
    EXPECT_EQ (second->senderPort, first->senderPort);

    // A new destination gets the next sample.
    OscTestPeer other;
    mainOutput.port = other.getPort();
    engine.setOutputs (mainOutput, {});
    engine.processSample (identity);
    expectNext (other, "/roll", { 0.5f });

    mainOutput.port = peer.getPort();
    engine.setOutputs (mainOutput, {});
    engine.processSample ({ c45, 0.0, s45, 0.0 });
    expectNext (peer, "/roll", { 0.75f }, 1e-4f);
}
