#include "BridgeTestSupport.h"

#include <cmath>
#include <limits>

using namespace BridgeTestSupport;

namespace
{
class BridgeOutput  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mainOutput = outputTo ("127.0.0.1", peer.getPort());
        bridge.setOutputs (mainOutput, {});
    }

    // Processes a sample whose only enabled output is known, proving that nothing
    // else was sent before it.
    void expectNothingSentBefore (const Quaternion& marker, const juce::String& firstAddress, float firstValue)
    {
        bridge.processSample (marker);
        expectNext (peer, firstAddress, { firstValue }, 1e-4f);
    }

    OscTestPeer peer;
    OutputSettings mainOutput;
    Bridge bridge;
};

const Quaternion identity;
// cos 45 and sin 45 differ in the last bit; exactly these values keep the quarter
// turns clear of the gimbal-lock rounding at +-90 degrees of roll.
const auto c45 = std::cos (juce::MathConstants<double>::pi / 4.0);
const auto s45 = std::sin (juce::MathConstants<double>::pi / 4.0);
}

TEST_F (BridgeOutput, WorkedExamplesSendEveryMessageInOrder)
{
    enableAllOutputs (mainOutput);
    bridge.setOutputs (mainOutput, {});

    struct Case
    {
        const char* name;
        Quaternion sample;
        float roll, pitch, yaw;
    };

    const auto tilted = [] {
        // 30 degrees about Y after 120 degrees about X.
        const auto a = aboutAxis (30.0, 1), b = aboutAxis (120.0, 0);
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
        bridge.processSample (c.sample);

        const auto n = std::sqrt (c.sample.w * c.sample.w + c.sample.x * c.sample.x
                                  + c.sample.y * c.sample.y + c.sample.z * c.sample.z);
        const auto sr = (c.roll + 180.0f) / 360.0f, sp = (c.pitch + 180.0f) / 360.0f, sy = (c.yaw + 180.0f) / 360.0f;

        expectNext (peer, "/quat", { (float) (c.sample.w / n), (float) (c.sample.x / n),
                                     (float) (-c.sample.y / n), (float) (c.sample.z / n) });
        expectNext (peer, "/roll", { sr });
        expectNext (peer, "/pitch", { sp });
        expectNext (peer, "/yaw", { sy });
        expectNext (peer, "/rpy", { sr, sp, sy });

        EXPECT_NEAR (bridge.getRoll(), c.roll, 1e-3f);
        EXPECT_NEAR (bridge.getPitch(), c.pitch, 1e-3f);
        EXPECT_NEAR (bridge.getYaw(), c.yaw, 1e-3f);
        EXPECT_NEAR (bridge.getScaledRoll(), sr, 1e-5f);
        EXPECT_NEAR (bridge.getScaledPitch(), sp, 1e-5f);
        EXPECT_NEAR (bridge.getScaledYaw(), sy, 1e-5f);
    }
}

TEST_F (BridgeOutput, WireBytesAreStandardOsc)
{
    mainOutput.roll = { true, "/roll", 0.0f, 1.0f };
    bridge.setOutputs (mainOutput, {});
    bridge.processSample (identity);

    const auto m = peer.receive();
    ASSERT_TRUE (m.has_value());
    const char expected[] = { '/', 'r', 'o', 'l', 'l', 0, 0, 0, ',', 'f', 0, 0, 0x3f, 0x00, 0x00, 0x00 };
    EXPECT_EQ (m->bytes, juce::MemoryBlock (expected, sizeof (expected)));
}

TEST_F (BridgeOutput, QuaternionOrderAndSigns)
{
    mainOutput.roll = { true, "/roll", 0.0f, 1.0f };
    bridge.setOutputs (mainOutput, {});
    const Quaternion sample { 0.5, 0.5, -0.5, 0.5 };

    mainOutput.quatEnabled = true;
    mainOutput.quatAddress = "/q";
    mainOutput.quatOrder = { 3, 0, 1, 2 };
    mainOutput.quatSigns = { 1, 1, 1, 1 };
    bridge.setOutputs (mainOutput, {});
    bridge.processSample (sample);
    expectNext (peer, "/q", { 0.5f, 0.5f, 0.5f, -0.5f });
    peer.drain();

    // An index outside 0..3 sends zero, negative with a negative sign.
    mainOutput.quatOrder = { 9, 1, 2, 3 };
    mainOutput.quatSigns = { -1, -1, -1, -1 };
    bridge.setOutputs (mainOutput, {});
    bridge.processSample (sample);
    const auto m = peer.receive();
    ASSERT_TRUE (m.has_value());
    ASSERT_EQ (m->floats.size(), 4u);
    EXPECT_EQ (m->floats[0], 0.0f);
    EXPECT_TRUE (std::signbit (m->floats[0]));
    EXPECT_EQ (m->floats[1], -0.5f);
    peer.drain();

    // Three entries: no quaternion message, but the angles still go out.
    mainOutput.quatOrder = { 0, 1, 2 };
    mainOutput.quatSigns = { 1, 1, 1, 1 };
    bridge.setOutputs (mainOutput, {});
    expectNothingSentBefore ({ c45, 0.0, s45, 0.0 }, "/roll", 0.75f);
}

TEST_F (BridgeOutput, CombinedMessageOrderAndUnknownCodes)
{
    mainOutput.roll = { true, "/roll", 0.0f, 1.0f };
    mainOutput.pitch = { true, "/pitch", 0.0f, 1.0f };
    mainOutput.yaw = { true, "/yaw", 0.0f, 1.0f };
    bridge.setOutputs (mainOutput, {});

    // Roll 0, pitch 90 and yaw -90: three distinct values, 0.5, 0.75 and 0.25.
    const Quaternion sample { 0.5, 0.5, 0.5, 0.5 };

    mainOutput.combinedEnabled = true;
    mainOutput.combinedAddress = "/ypr";
    mainOutput.combinedOrder = "ypr";
    bridge.setOutputs (mainOutput, {});
    bridge.processSample (sample);
    expectNext (peer, "/roll", { 0.5f }, 1e-4f);
    expectNext (peer, "/pitch", { 0.75f }, 1e-4f);
    expectNext (peer, "/yaw", { 0.25f }, 1e-4f);
    expectNext (peer, "/ypr", { 0.25f, 0.75f, 0.5f }, 1e-4f);

    for (const auto* unknown : { "RPY", "" })
    {
        SCOPED_TRACE (unknown);
        mainOutput.combinedOrder = unknown;
        bridge.setOutputs (mainOutput, {});
        bridge.processSample (sample);
        expectNext (peer, "/roll", { 0.5f }, 1e-4f);
        expectNext (peer, "/pitch", { 0.75f }, 1e-4f);
        expectNext (peer, "/yaw", { 0.25f }, 1e-4f);
        expectNothingSentBefore (identity, "/roll", 0.5f);
        peer.drain();
    }
}

TEST_F (BridgeOutput, WithEveryOutputOffNothingIsSentButTheAnglesUpdate)
{
    bridge.processSample ({ c45, s45, 0.0, 0.0 });
    EXPECT_NEAR (bridge.getPitch(), 90.0f, 1e-4f);

    // Even with ranges configured, switched-off messages stay silent.
    mainOutput.roll = { false, "/roll", 0.0f, 1.0f };
    mainOutput.pitch = { false, "/pitch", 0.0f, 1.0f };
    bridge.setOutputs (mainOutput, {});
    bridge.processSample ({ c45, s45, 0.0, 0.0 });
    EXPECT_NEAR (bridge.getScaledPitch(), 0.75f, 1e-5f);

    mainOutput.roll = { true, "/roll", 0.0f, 1.0f };
    bridge.setOutputs (mainOutput, {});
    expectNothingSentBefore ({ c45, 0.0, -s45, 0.0 }, "/roll", 0.25f);
}

TEST_F (BridgeOutput, RangesThatAreNoFiniteFloatsNeverPutNonNumbersOnTheWire)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto biggest = std::numeric_limits<float>::max();

    // A bound that is not finite counts as 0; bounds at a float's limits still give
    // a finite value.
    mainOutput.roll = { true, "/roll", nan, 1.0f };
    mainOutput.pitch = { true, "/pitch", -inf, inf };
    mainOutput.yaw = { true, "/yaw", -biggest, biggest };
    bridge.setOutputs (mainOutput, {});
    bridge.processSample ({ c45, s45, 0.0, 0.0 });   // pitch 90

    expectNext (peer, "/roll", { 0.5f }, 1e-6f);
    expectNext (peer, "/pitch", { 0.0f }, 0.0f);
    expectNext (peer, "/yaw", { 0.0f }, 0.0f);
    EXPECT_TRUE (std::isfinite (bridge.getScaledRoll()) && std::isfinite (bridge.getScaledPitch())
                 && std::isfinite (bridge.getScaledYaw()));

    mainOutput.yaw = { true, "/yaw", 0.0f, biggest };
    bridge.setOutputs (mainOutput, {});
    bridge.processSample ({ c45, 0.0, 0.0, s45 });   // a quarter turn of yaw
    expectNext (peer, "/roll", { 0.5f }, 1e-6f);
    expectNext (peer, "/pitch", { 0.0f }, 0.0f);
    const auto yaw = peer.receive();
    ASSERT_TRUE (yaw.has_value());
    ASSERT_EQ (yaw->floats.size(), 1u);
    EXPECT_TRUE (std::isfinite (yaw->floats[0]));
    EXPECT_GT (yaw->floats[0], biggest / 8.0f);
}

TEST_F (BridgeOutput, ARejectedAddressSkipsOnlyItsOwnMessage)
{
    enableAllOutputs (mainOutput);
    mainOutput.roll = { true, "/ro ll", 0.0f, 1.0f };
    bridge.setOutputs (mainOutput, {});
    bridge.processSample ({ c45, s45, 0.0, 0.0 });

    expectNext (peer, "/quat", { (float) c45, (float) s45, -0.0f, 0.0f });
    expectNext (peer, "/pitch", { 0.75f }, 1e-4f);
    expectNext (peer, "/yaw", { 0.5f });
    expectNext (peer, "/rpy", { 0.5f, 0.75f, 0.5f }, 1e-4f);
    EXPECT_NEAR (bridge.getPitch(), 90.0f, 1e-4f);

    // A bad quaternion address no longer freezes the angles either.
    mainOutput.roll = { true, "/roll", 0.0f, 1.0f };
    mainOutput.quatAddress = "/qu#at";
    bridge.setOutputs (mainOutput, {});
    bridge.processSample ({ c45, 0.0, s45, 0.0 });
    expectNext (peer, "/roll", { 0.75f }, 1e-4f);
    EXPECT_NEAR (bridge.getRoll(), 90.0f, 1e-4f);
    EXPECT_NEAR (bridge.getScaledRoll(), 0.75f, 1e-5f);

    // Correcting the address brings the message back.
    mainOutput.quatAddress = "/quat";
    mainOutput.quatSigns = { 1, 1, 1, 1 };
    bridge.setOutputs (mainOutput, {});
    peer.drain();
    bridge.processSample (identity);
    expectNext (peer, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
}

TEST_F (BridgeOutput, ARejectedAddressIsReportedAndEveryMessageItCostsCounted)
{
    enableAllOutputs (mainOutput);
    bridge.setOutputs (mainOutput, {});
    EXPECT_EQ (StatusText::output (bridge.getStatus()).text, "sending");

    mainOutput.roll = { true, "/ro ll", 0.0f, 1.0f };
    mainOutput.combinedAddress = "/r#py";
    mainOutput.combinedOrder = "ypr";
    bridge.setOutputs (mainOutput, {});

    // Known as soon as it is set, before any sample.
    auto status = bridge.getStatus();
    EXPECT_EQ (status.rejectedAddresses, juce::StringArray ("/ro ll", "/r#py"));
    EXPECT_EQ (status.droppedForAddress, 0u);
    EXPECT_EQ (StatusText::output (status).text, "2 addresses rejected");

    for (int i = 0; i < 3; ++i)
        bridge.processSample (identity);

    EXPECT_EQ (bridge.getStatus().droppedForAddress, 6u);

    // A message switched off costs nothing and is not reported.
    mainOutput.roll.enabled = false;
    mainOutput.combinedAddress = "/rpy";
    bridge.setOutputs (mainOutput, {});
    bridge.processSample (identity);
    status = bridge.getStatus();
    EXPECT_TRUE (status.rejectedAddresses.isEmpty());
    EXPECT_EQ (status.droppedForAddress, 6u);
    EXPECT_EQ (StatusText::output (status).text, "sending");

    // Everything off is said as such.
    mainOutput.quatEnabled = false;
    mainOutput.pitch.enabled = false;
    mainOutput.yaw.enabled = false;
    mainOutput.combinedEnabled = false;
    bridge.setOutputs (mainOutput, {});
    EXPECT_EQ (StatusText::output (bridge.getStatus()).text, "all messages off");
}

TEST_F (BridgeOutput, SamplesWithoutDirectionAreDroppedAndNeverBecomeTheReference)
{
    enableAllOutputs (mainOutput);
    bridge.setOutputs (mainOutput, {});
    const Quaternion valid { c45, s45, 0.0, 0.0 };
    bridge.processSample (valid);
    peer.drain();

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    for (const auto& bad : { Quaternion { 0.0, 0.0, 0.0, 0.0 }, Quaternion { nan, nan, nan, nan },
                             Quaternion { 1.0, 0.0, nan, 0.0 }, Quaternion { inf, 0.0, 0.0, 0.0 } })
    {
        bridge.processSample (bad);
        EXPECT_NEAR (bridge.getPitch(), 90.0f, 1e-4f);
        EXPECT_NEAR (bridge.getScaledPitch(), 0.75f, 1e-5f);
        EXPECT_TRUE (std::isfinite (bridge.getRoll()) && std::isfinite (bridge.getYaw()));
    }

    // Reset now takes the last valid sample, so that same pose reads as straight ahead.
    bridge.resetOrientation();
    bridge.processSample (valid);
    expectNext (peer, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_EQ (bridge.getPitch(), 0.0f);
    EXPECT_EQ (bridge.getRoll(), 0.0f);
}

TEST_F (BridgeOutput, ResetTakesTheNormalisedLastSample)
{
    enableAllOutputs (mainOutput);
    bridge.setOutputs (mainOutput, {});

    // Before any sample the reference is the identity and every result is 0.
    bridge.resetOrientation();
    EXPECT_EQ (bridge.getRoll(), 0.0f);
    EXPECT_EQ (bridge.getScaledYaw(), 0.0f);
    bridge.processSample ({ c45, s45, 0.0, 0.0 });
    EXPECT_NEAR (bridge.getPitch(), 90.0f, 1e-4f);

    // Reset sends nothing and recomputes nothing.
    bridge.resetOrientation();
    EXPECT_NEAR (bridge.getPitch(), 90.0f, 1e-4f);
    peer.drain();

    // A turned reference and the same sample: all zero.
    bridge.processSample ({ c45, s45, 0.0, 0.0 });
    expectNext (peer, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_EQ (bridge.getPitch(), 0.0f);
    peer.drain();

    // A non-unit sample is stored normalised: referenced to (2, 0, 0, 0), a quarter
    // turn about X still reads as a quarter turn.
    bridge.processSample ({ 2.0, 0.0, 0.0, 0.0 });
    bridge.resetOrientation();
    peer.drain();
    bridge.processSample ({ c45, s45, 0.0, 0.0 });
    EXPECT_NEAR (bridge.getPitch(), 90.0f, 1e-4f);
    expectNext (peer, "/quat", { (float) c45, (float) s45, 0.0f, 0.0f });
}

TEST_F (BridgeOutput, YawOnlyResetReReferencesTheHeadingAlone)
{
    const auto pose = Orientation::fromEulerAngles (40.0, 10.0, 5.0);
    bridge.processSample (pose);

    bridge.setResetYawOnly (true);
    bridge.resetOrientation();
    bridge.processSample (pose);
    EXPECT_NEAR (bridge.getYaw(), 0.0f, 0.01f);
    EXPECT_NEAR (bridge.getPitch(), 10.0f, 0.01f);
    EXPECT_NEAR (bridge.getRoll(), 5.0f, 0.01f);

    // Turning further still reads from the new heading; pitch and roll stay measured
    // against gravity.
    bridge.processSample (Orientation::fromEulerAngles (70.0, -20.0, 0.0));
    EXPECT_NEAR (bridge.getYaw(), 30.0f, 0.01f);
    EXPECT_NEAR (bridge.getPitch(), -20.0f, 0.01f);
    EXPECT_NEAR (bridge.getRoll(), 0.0f, 0.01f);

    // Switched off again, Reset takes the whole pose.
    bridge.setResetYawOnly (false);
    bridge.processSample (pose);
    bridge.resetOrientation();
    bridge.processSample (pose);
    EXPECT_EQ (bridge.getYaw(), 0.0f);
    EXPECT_EQ (bridge.getPitch(), 0.0f);
    EXPECT_EQ (bridge.getRoll(), 0.0f);
}

TEST_F (BridgeOutput, AChangeOfSeveralMessagesTakesEffectAsAWhole)
{
    mainOutput.roll = { true, "/roll", 0.0f, 1.0f };
    bridge.setOutputs (mainOutput, {});

    {
        auto changed = mainOutput;
        changed.roll = { true, "/r2", 10.0f, 11.0f };
        changed.pitch = { true, "/p2", 10.0f, 11.0f };

        // Until the change is handed over, samples use the old settings only.
        bridge.processSample (identity);
        expectNext (peer, "/roll", { 0.5f });
        EXPECT_EQ (bridge.getScaledPitch(), 0.0f);

        bridge.setOutputs (changed, {});
    }

    bridge.processSample (identity);
    expectNext (peer, "/r2", { 10.5f });
    expectNext (peer, "/p2", { 10.5f });
}

TEST_F (BridgeOutput, TargetIsReconnectedOnlyWhenItChanges)
{
    mainOutput.roll = { true, "/roll", 0.0f, 1.0f };
    bridge.setOutputs (mainOutput, {});

    bridge.processSample (identity);
    const auto first = peer.receive();
    ASSERT_TRUE (first.has_value());

    // Same host and port: the same socket (same source port) keeps sending.
    bridge.setOutputs (mainOutput, {});
    bridge.processSample (identity);
    const auto second = peer.receive();
    ASSERT_TRUE (second.has_value());
    EXPECT_EQ (second->senderPort, first->senderPort);

    // A new destination gets the next sample.
    OscTestPeer other;
    mainOutput.port = other.getPort();
    bridge.setOutputs (mainOutput, {});
    bridge.processSample (identity);
    expectNext (other, "/roll", { 0.5f });

    mainOutput.port = peer.getPort();
    bridge.setOutputs (mainOutput, {});
    bridge.processSample ({ c45, 0.0, s45, 0.0 });
    expectNext (peer, "/roll", { 0.75f }, 1e-4f);
}
