#pragma once

#include "engine/tracking/TrackingEngine.h"
#include "engine/serial/SerialPort.h"
#include "support/PseudoTerminal.h"
#include "support/HeldOpens.h"
#include "support/OscSink.h"
#include "support/TestOutputs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

/*  The engine reading a tracker on a pseudo-terminal, its samples caught on a
    test port: shared by the serial input test files.
*/

using namespace TestSupport;

inline Quaternion normalised (float w, float x, float y, float z)
{
    Quaternion q { w, x, y, z };
    Orientation::normalise (q);
    return q;
}

// A line no test stream holds, written after one: once its sample has come, all
// that the input made of the stream has come, and nothing may follow it.
inline const std::string sentinelLine = "0.25,0.5,0.5,0.75\n";

inline std::vector<float> sentinelValues()
{
    const auto q = normalised (0.25f, 0.5f, 0.5f, 0.75f);
    return { (float) q.w, (float) q.x, (float) q.y, (float) q.z };
}

class SerialInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (tracker.isOpen() && other.isOpen());
        serial::setPortScanDirectory (folder.path().c_str());

        mainOutput = TestSupport::quaternionTo (sink.port());
        engine.setOutputs (mainOutput, {});
    }

    void TearDown() override
    {
        engine.disconnectSerial();
        serial::setBeforeOpen ({});
        serial::setPortScanDirectory ("/dev");
    }

    // True once the sink holds more than 'before' messages and the last is the
    // sentinel line's.
    bool sentinelCameAfter (std::size_t before) const
    {
        if (sink.count() <= before)
            return false;

        const auto all = sink.messages();
        return all.back().values == sentinelValues();
    }

    // Lists the ports and connects to the one listed under this name.
    bool connectTo (const std::string& name)
    {
        engine.setPortIndex (engine.getPortNames().indexOf (juce::String (folder.path() + "/" + name)));
        return engine.connectSerial();
    }

    TemporaryFolder folder;
    PseudoTerminal tracker, other;
    OscSink sink;
    OutputSettings mainOutput;
    TrackingEngine engine;
};
