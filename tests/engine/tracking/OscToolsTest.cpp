#include "EngineTestSupport.h"

using namespace EngineTestSupport;

namespace
{
struct DumpedMessage
{
    juce::String address, typeTags;
    std::vector<float> values;
};

// oscdump prints "[timetag] address types value...", one message a line.
std::vector<DumpedMessage> parseDump (const juce::StringArray& lines)
{
    std::vector<DumpedMessage> messages;

    for (const auto& line : lines)
    {
        auto tokens = juce::StringArray::fromTokens (line, false);

        while (! tokens.isEmpty() && ! tokens[0].startsWithChar ('/'))
            tokens.remove (0);

        if (tokens.size() < 2)
            continue;

        DumpedMessage m { tokens[0], tokens[1], {} };

        for (int i = 2; i < tokens.size(); ++i)
            m.values.push_back (tokens[i].getFloatValue());

        messages.push_back (m);
    }

    // A sample sent while oscdump was still binding may have lost its first messages.
    while (! messages.empty() && messages.front().address != "/quat")
        messages.erase (messages.begin());

    return messages;
}
}

// liblo, a second OSC implementation, plays both peers: oscsend is the tracker and
// oscdump the receiver, so the wire format is checked by code that is not ours.
TEST (OscTools, LibloTrackerInAndLibloReceiverOut)
{
    int dumpPort = 0;

    {
        juce::DatagramSocket probe;
        ASSERT_TRUE (UdpSockets::bindExclusively (probe, 0, "127.0.0.1"));
        dumpPort = probe.getBoundPort();
    }

    juce::TemporaryFile dumpFile (".txt");
    juce::ChildProcess dump;
    ASSERT_TRUE (dump.start (juce::StringArray { "sh", "-c", "exec oscdump -L " + juce::String (dumpPort) + " > "
                                                                 + dumpFile.getFile().getFullPathName().quoted() }, 0));

    TrackingEngine engine;
    auto mainOutput = outputTo ("127.0.0.1", dumpPort);
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, {});
    ASSERT_TRUE (engine.startOscInput());

    // oscdump binds its port in its own time: send samples until one full set arrived.
    std::vector<DumpedMessage> messages;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        juce::ChildProcess send;
        ASSERT_TRUE (send.start (juce::StringArray { "oscsend", "127.0.0.1", "8888", "/bridge/quat", "ffff",
                                                     "0.7071068", "0.7071068", "0", "0" }, 0));
        send.waitForProcessToFinish (10000);

        for (int i = 0; i < 10 && messages.size() < 5; ++i)
        {
            juce::Thread::sleep (50);
            juce::StringArray lines;
            dumpFile.getFile().readLines (lines);
            messages = parseDump (lines);
        }

        if (messages.size() >= 5)
            break;
    }

    dump.kill();
    ASSERT_GE (messages.size(), 5u) << "oscdump printed too little";

    const DumpedMessage expected[] = {
        { "/quat", "ffff", { 0.707107f, 0.707107f, 0.0f, 0.0f } },
        { "/roll", "f", { 0.5f } },
        { "/pitch", "f", { 0.75f } },
        { "/yaw", "f", { 0.5f } },
        { "/rpy", "fff", { 0.5f, 0.75f, 0.5f } },
    };

    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (expected[i].address);
        EXPECT_EQ (messages[i].address, expected[i].address);
        EXPECT_EQ (messages[i].typeTags, expected[i].typeTags);
        ASSERT_EQ (messages[i].values.size(), expected[i].values.size());

        for (size_t k = 0; k < expected[i].values.size(); ++k)
            EXPECT_NEAR (messages[i].values[k], expected[i].values[k], 2e-6f);
    }
}
