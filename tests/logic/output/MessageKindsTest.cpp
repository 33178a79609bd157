#include "logic/output/MessageKinds.h"
#include "logic/output/OutputMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
// Every message on, each angle in a range of its own and the quaternion reordered
// with signs, so each argument shows which value it came from (unlike
// TestSupport::everyMessage, whose angles share one range).
OutputSettings everyMessageTellingValuesApart()
{
    OutputSettings s;
    s.quatEnabled = true;
    s.quatAddress = "/q";
    s.quatOrder = { 3, 2, 1, 0 };
    s.quatSigns = { 1, -1, 1, -1 };
    s.roll = { true, "/roll", 0.0f, 1.0f };
    s.pitch = { true, "/pitch", -180.0f, 180.0f };
    s.yaw = { true, "/yaw", 1.0f, -1.0f };
    s.combinedEnabled = true;
    s.combinedAddress = "/rpy";
    s.combinedOrder = "ypr";
    return s;
}

// The arguments of kind k as the engine's sender writes them.
std::vector<float> argumentsOf (const OutputMessages& m, size_t k, const MessageKinds::Values& values)
{
    std::vector<float> args ((size_t) MessageKinds::kinds[k].numArguments);
    MessageKinds::kinds[k].arguments (m.getSettings(), values, args.data());
    return args;
}
}

TEST (MessageKinds, TheHeadlessLineNamesEachMessageSwitchedOnInSendingOrder)
{
    struct Case
    {
        const char* what;
        std::function<void (OutputSettings&)> change;
        bool keyValid;
        const char* expected;
    };

    const Case cases[] {
        { "all on", [] (OutputSettings&) {}, true,
          "messages: quaternion /q, roll /roll, pitch /pitch, yaw /yaw, combined ypr /rpy" },
        { "a key that does not parse keeps the quaternion out", [] (OutputSettings&) {}, false,
          "messages: roll /roll, pitch /pitch, yaw /yaw, combined ypr /rpy" },
        { "switched off", [] (OutputSettings& s) { s.roll.enabled = s.pitch.enabled = s.yaw.enabled = false; }, true,
          "messages: quaternion /q, combined ypr /rpy" },
        { "an unknown order is still named", [] (OutputSettings& s) { s.quatEnabled = false; s.roll.enabled = false;
                                                                      s.pitch.enabled = false; s.yaw.enabled = false;
                                                                      s.combinedOrder = "xyz"; }, true,
          "messages: combined xyz /rpy" },
        { "none", [] (OutputSettings& s) { s = OutputSettings(); }, true, "messages: none switched on" },
    };

    for (const auto& c : cases)
    {
        auto s = everyMessageTellingValuesApart();
        c.change (s);
        EXPECT_EQ (MessageKinds::describe (s, c.keyValid), c.expected) << c.what;
    }
}

TEST (MessageKinds, EachKindsArgumentsComeFromTheSampleAsTheOutputSays)
{
    const OutputMessages m (everyMessageTellingValuesApart());
    const auto values = m.valuesFor ({ 0.5, -0.5, 0.25, 0.125 }, { 90.0f, -90.0f, 180.0f });

    EXPECT_FLOAT_EQ (values.roll, 0.75f);
    EXPECT_FLOAT_EQ (values.pitch, -90.0f);
    EXPECT_FLOAT_EQ (values.yaw, -1.0f);

    EXPECT_EQ (argumentsOf (m, 0, values), (std::vector<float> { 0.125f, -0.25f, -0.5f, -0.5f }));
    EXPECT_EQ (argumentsOf (m, 1, values), (std::vector<float> { 0.75f }));
    EXPECT_EQ (argumentsOf (m, 2, values), (std::vector<float> { -90.0f }));
    EXPECT_EQ (argumentsOf (m, 3, values), (std::vector<float> { -1.0f }));
    EXPECT_EQ (argumentsOf (m, 4, values), (std::vector<float> { -1.0f, -90.0f, 0.75f }));

    for (size_t k = 0; k < MessageKinds::count; ++k)
    {
        ASSERT_TRUE (m.getMessage (k).encoded.has_value()) << MessageKinds::kinds[k].name;
        EXPECT_EQ (m.getMessage (k).encoded->getNumFloats(), MessageKinds::kinds[k].numArguments);
    }
}

TEST (MessageKinds, OnlyCompleteMessagesAreSentAndRejectedAddressesAreReportedOnce)
{
    auto s = everyMessageTellingValuesApart();
    s.quatOrder = { 0, 1, 2 };        // three arguments: no quaternion message
    s.combinedOrder = "RPY";          // not an order: no combined message
    s.roll.address = "/ro ll";
    s.pitch.address = "/ro ll";
    s.yaw.enabled = false;
    s.yaw.address = "no slash";       // off: not reported

    const OutputMessages m (s);
    const bool expectedSent[] { false, true, true, false, false };

    for (size_t k = 0; k < MessageKinds::count; ++k)
        EXPECT_EQ (m.getMessage (k).sent, expectedSent[k]) << MessageKinds::kinds[k].name;

    bool anyOn = false;
    juce::StringArray rejected;
    m.describe (anyOn, rejected);
    EXPECT_TRUE (anyOn);
    EXPECT_EQ (rejected, juce::StringArray ("/ro ll"));

    bool noneOn = false;
    rejected.clear();
    OutputMessages (OutputSettings()).describe (noneOn, rejected);
    EXPECT_FALSE (noneOn);
    EXPECT_TRUE (rejected.isEmpty());
}

TEST (MessageKinds, BoundsAndRatesThatAreNoNumbersReadAsZero)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    auto s = everyMessageTellingValuesApart();
    s.roll.min = nan;
    s.pitch = { true, "/pitch", -inf, inf };
    s.maxRate = std::numeric_limits<double>::quiet_NaN();

    const OutputMessages m (s);
    EXPECT_EQ (m.getSettings().roll.min, 0.0f);
    EXPECT_EQ (m.getSettings().roll.max, 1.0f);
    EXPECT_EQ (m.getSettings().pitch.min, 0.0f);
    EXPECT_EQ (m.getSettings().pitch.max, 0.0f);
    EXPECT_EQ (m.getSettings().maxRate, 0.0);

    for (const auto rate : { -5.0, std::numeric_limits<double>::infinity(), 0.0 })
    {
        s.maxRate = rate;
        EXPECT_EQ (OutputMessages (s).getSettings().maxRate, 0.0) << rate;
    }

    s.maxRate = 30.0;
    EXPECT_EQ (OutputMessages (s).getSettings().maxRate, 30.0);
}
