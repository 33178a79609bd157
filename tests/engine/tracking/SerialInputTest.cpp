#include "SerialInputFixture.h"

// The engine's serial input: its port list, its lines, their rates and their
// garbage. Losing and finding the port again is SerialReconnectTest's.

TEST_F (SerialInputTest, ConnectWithoutAValidPortFailsAndDoesNotPoll)
{
    ASSERT_TRUE (folder.link ("ttyUSB0", tracker.devicePath()));
    ASSERT_EQ (engine.getPortNames().size(), 1);

    for (int index : { -1, 1, 99 })
    {
        engine.setPortIndex (index);
        EXPECT_FALSE (engine.connectSerial()) << index;
    }

    // Nothing was opened and nothing polls: no reader was started, which the engine
    // tells by its serial input being closed and not engaged.
    EXPECT_FALSE (isLockedByAnother (tracker.devicePath()));
    EXPECT_FALSE (engine.isSerialEngaged());
    EXPECT_EQ (engine.getStatus().serial, SerialReconnect::State::closed);
    EXPECT_EQ (engine.getStatus().input, EngineStatus::Input::none);

    engine.disconnectSerial();   // harmless when not connected
}

TEST_F (SerialInputTest, ListPositionsAreTableIndices)
{
    ASSERT_TRUE (folder.link ("ttyUSB1", other.devicePath()));
    ASSERT_TRUE (folder.link ("ttyUSB0", tracker.devicePath()));

    const auto inFolder = [this] (const char* name) { return juce::String (folder.path() + "/" + name); };
    EXPECT_EQ (engine.getPortNames(), juce::StringArray (inFolder ("ttyUSB0"), inFolder ("ttyUSB1")));

    // The first port is unplugged: it leaves the list, and position 0 now opens the other.
    ASSERT_EQ (::unlink ((folder.path() + "/ttyUSB0").c_str()), 0);
    EXPECT_EQ (engine.getPortNames(), juce::StringArray (inFolder ("ttyUSB1")));

    engine.setPortIndex (0);
    ASSERT_TRUE (engine.connectSerial());
    EXPECT_TRUE (pumpUntil ([this] { return isLockedByAnother (other.devicePath()); }));

    // Sent right after a line end, so the first poll knows the line is whole
    // whether or not it comes before the bytes.
    ASSERT_TRUE (other.write ("\n0,1,0,0\n"));
    ASSERT_TRUE (pumpUntil ([this] { return sink.count() == 1; }));
    EXPECT_EQ (sink.messages()[0].values, (std::vector<float> { 0, 1, 0, 0 }));

    engine.disconnectSerial();
    EXPECT_FALSE (isLockedByAnother (other.devicePath()));

    // Listing while connected releases the port rather than losing track of it.
    ASSERT_TRUE (engine.connectSerial());
    ASSERT_TRUE (pumpUntil ([this] { return isLockedByAnother (other.devicePath()); }));
    EXPECT_EQ (engine.getPortNames().size(), 1);
    EXPECT_FALSE (isLockedByAnother (other.devicePath()));
}

TEST_F (SerialInputTest, TrackerEmulatorLinesArriveAsExactlyOneSampleEach)
{
    ASSERT_TRUE (folder.link ("ttyACM0", tracker.devicePath()));

    constexpr int lineCount = 500;
    std::mt19937 random (20261215);
    std::uniform_real_distribution<float> component (-1.0f, 1.0f);

    std::vector<std::string> lines;
    std::vector<Quaternion> expected;
    std::string stream;

    for (int i = 0; i < lineCount; ++i)
    {
        char text[96];
        const float w = component (random), x = component (random), y = component (random), z = component (random);
        std::snprintf (text, sizeof (text), "%.4f,%.4f,%.4f,%.4f", w, x, y, z);

        const juce::StringArray fields = juce::StringArray::fromTokens (text, ",", "");
        expected.push_back (normalised (fields[0].getFloatValue(), fields[1].getFloatValue(),
                                        fields[2].getFloatValue(), fields[3].getFloatValue()));
        stream += text;
        stream += (i % 3 == 0) ? "\r\n" : "\n";
        lines.push_back (text);
    }

    // The tracker is already sending when the port opens: the first bytes the
    // program reads are the tail of a line whose head went by unread. The tail
    // still holds four fields and must not become a sample; every line after it
    // must. Queued before connecting, so the first poll is sure to start there.
    const std::string tail = "23,0.0121,-0.0342,0.0050\r\n";
    const auto queuedBeforeOpen = stream.find ('\n', stream.size() / 100) + 5;   // ends inside a line
    ASSERT_TRUE (tracker.write (tail + stream.substr (0, queuedBeforeOpen)));
    ASSERT_TRUE (connectTo ("ttyACM0"));

    // The rest at 100 lines a second in randomly sized chunks.
    std::thread writer ([&]
    {
        std::mt19937 chunks (7);
        std::uniform_int_distribution<std::size_t> chunkSize (1, 90);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const double msPerByte = 1000.0 * lineCount / 100.0 / (double) stream.size();

        for (std::size_t offset = queuedBeforeOpen; offset < stream.size();)
        {
            const auto size = std::min (chunkSize (chunks), stream.size() - offset);

            if (! tracker.write (stream.data() + offset, size))
                return;

            offset += size;
            const auto due = start + msPerByte * (double) (offset - queuedBeforeOpen);
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (due > now)
                std::this_thread::sleep_for (std::chrono::microseconds ((long long) ((due - now) * 1000.0)));
        }

        tracker.write (sentinelLine);
    });

    // A sample too many shows before the sentinel's.
    const bool allArrived = pumpUntil ([this] { return sentinelCameAfter (lineCount); }, 60000);
    writer.join();

    ASSERT_TRUE (allArrived) << sink.count() << " of " << lineCount << " and the sentinel";
    const auto received = sink.messages();
    ASSERT_EQ (received.size(), (std::size_t) lineCount + 1);

    for (int i = 0; i < lineCount; ++i)
    {
        const auto& m = received[(std::size_t) i];
        const auto& q = expected[(std::size_t) i];
        ASSERT_EQ (m.address, "/q");
        ASSERT_EQ (m.values, (std::vector<float> { (float) q.w, (float) q.x, (float) q.y, (float) q.z }))
            << "line " << i << ": " << lines[(std::size_t) i];
    }
}

TEST_F (SerialInputTest, AThousandLinesASecondArriveEveryOneWhileTheMessageThreadSleeps)
{
    ASSERT_TRUE (folder.link ("ttyACM0", tracker.devicePath()));

    // Three seconds of a 1 kHz tracker, distinct samples, mixed line ends.
    constexpr int lineCount = 3000;
    std::mt19937 random (1000);
    std::uniform_real_distribution<float> component (-1.0f, 1.0f);
    std::vector<std::vector<float>> expected;
    std::string stream = "\n";

    for (int i = 0; i < lineCount; ++i)
    {
        char text[96];
        std::snprintf (text, sizeof (text), "%.4f,%.4f,%.4f,%.4f", component (random), component (random),
                       component (random), component (random));
        const auto fields = juce::StringArray::fromTokens (text, ",", "");
        const auto q = normalised (fields[0].getFloatValue(), fields[1].getFloatValue(), fields[2].getFloatValue(),
                                   fields[3].getFloatValue());
        expected.push_back ({ (float) q.w, (float) q.x, (float) q.y, (float) q.z });
        stream += text;
        stream += (i % 2 == 0) ? "\r\n" : "\n";
    }

    ASSERT_TRUE (connectTo ("ttyACM0"));

    std::thread writer ([&]
    {
        std::mt19937 chunks (9);
        std::uniform_int_distribution<std::size_t> chunkSize (1, 90);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const double msPerByte = 1000.0 * lineCount / 1000.0 / (double) stream.size();

        for (std::size_t offset = 0; offset < stream.size();)
        {
            const auto size = std::min (chunkSize (chunks), stream.size() - offset);

            if (! tracker.write (stream.data() + offset, size))
                return;

            offset += size;
            const auto due = start + msPerByte * (double) offset;
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (due > now)
                std::this_thread::sleep_for (std::chrono::microseconds ((long long) ((due - now) * 1000.0)));
        }

        tracker.write (sentinelLine);
    });

    // The message loop never runs here: the input needs none of it. A sample too many
    // shows before the sentinel's.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    while (! sentinelCameAfter (lineCount) && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    writer.join();

    const auto received = sink.messages();
    ASSERT_EQ (received.size(), (std::size_t) lineCount + 1);

    for (int i = 0; i < lineCount; ++i)
        ASSERT_EQ (received[(std::size_t) i].values, expected[(std::size_t) i]) << "line " << i;
}

TEST_F (SerialInputTest, DisconnectingWhileATrackerStreamsStopsTheInputAndReleasesThePort)
{
    ASSERT_TRUE (folder.link ("ttyUSB0", tracker.devicePath()));
    mainOutput.roll = { true, "/roll", -180.0f, 180.0f };
    engine.setOutputs (mainOutput, {});

    // A tracker turning steadily, as fast as the terminal takes its lines.
    std::atomic<bool> streaming { true };
    std::thread writer ([&]
    {
        for (int i = 0; streaming; ++i)
        {
            const auto q = Orientation::aboutAxis (1, (i % 360) - 180.0);
            char text[96];
            std::snprintf (text, sizeof (text), "%.5f,%.5f,%.5f,%.5f\n", q.w, q.x, q.y, q.z);

            if (! tracker.write (text))
                return;

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto before = sink.count();
        ASSERT_TRUE (connectTo ("ttyUSB0"));
        ASSERT_TRUE (pumpUntil ([&] { return sink.count() > before + 5; }));

        engine.disconnectSerial();

        // Closed when it returns, and nothing more is read: the angles stand still
        // while the tracker goes on turning.
        EXPECT_FALSE (isLockedByAnother (tracker.devicePath()));
        const auto roll = engine.getRoll();
        juce::Thread::sleep (round == 0 ? 100 : 5);
        EXPECT_EQ (engine.getRoll(), roll);
    }

    streaming = false;
    writer.join();
}

TEST_F (SerialInputTest, ASenderThatNeverEndsItsLinesIsReadByItsPauses)
{
    // The reader sleeps until bytes come; for such a sender it must also notice
    // when they stop, since only the pause ends each line.
    ASSERT_TRUE (folder.link ("ttyUSB0", tracker.devicePath()));
    ASSERT_TRUE (connectTo ("ttyUSB0"));

    // Bytes that come before the port has been quiet once may be a line's tail and
    // are dropped; the status says when the reader has found where lines begin.
    // Only then is the first line written, once.
    ASSERT_TRUE (pumpUntil ([this]
    {
        const auto status = engine.getStatus();
        return status.serial == SerialReconnect::State::connected && status.serialInStep;
    })) << "the reader never found where the tracker's lines begin";

    ASSERT_TRUE (tracker.write ("0,0,0,1"));
    ASSERT_TRUE (pumpUntil ([this] { return sink.count() > 0; })) << "the first line after the reader was in step was lost";
    ASSERT_EQ (sink.count(), 1u);

    const auto before = sink.count();
    const std::pair<const char*, std::vector<float>> lines[] {
        { "1,0,0,0", { 1, 0, 0, 0 } }, { "0 1 0 0", { 0, 1, 0, 0 } }, { "0;0;1;0", { 0, 0, 1, 0 } },
    };

    for (size_t i = 0; i < std::size (lines); ++i)
    {
        ASSERT_TRUE (tracker.write (lines[i].first));
        ASSERT_TRUE (pumpUntil ([&] { return sink.count() == before + i + 1; })) << lines[i].first;
        EXPECT_EQ (sink.messages().back().values, lines[i].second);
    }
}

TEST_F (SerialInputTest, GarbageNeverStallsAndNeverSendsNotANumber)
{
    mainOutput.roll = { true, "/roll", -1.0f, 1.0f };
    mainOutput.pitch = { true, "/pitch", 0.0f, 360.0f };
    mainOutput.yaw = { true, "/yaw", 100.0f, -100.0f };
    mainOutput.combinedEnabled = true;
    mainOutput.combinedAddress = "/rpy";
    mainOutput.combinedOrder = "ypr";
    engine.setOutputs (mainOutput, {});

    ASSERT_TRUE (folder.link ("ttyUSB0", tracker.devicePath()));
    ASSERT_TRUE (connectTo ("ttyUSB0"));

    std::mt19937 random (99);
    std::string garbage;

    // Random bytes, NULs among them.
    for (int i = 0; i < 40000; ++i)
        garbage += (char) (random() % 4 == 0 ? 0 : random() % 256);

    // Lines of plausible shape with hostile values, and fields run together.
    const std::string tokens[] { "nan", "-nan", "inf", "-inf", "0", "0.0", "-0", "1e39", "-1e39", "1e-45",
                                 "3.4e38", "\"", "\"1,2\"", "", "a", "0x1p3", "1", "-1", "0.5", "1,", ",",
                                 std::string ("\0", 1), std::string ("1\0", 2), "\t", " " };

    for (int i = 0; i < 5000; ++i)
    {
        const int fields = 1 + (int) (random() % 6);

        for (int f = 0; f < fields; ++f)
            garbage += tokens[random() % std::size (tokens)] + (f + 1 < fields ? "," : "");

        garbage += (random() % 2 == 0) ? "\n" : "\r\n";
    }

    // Very long lines, one ending in what looks like a sample.
    garbage += std::string (5000, ',') + "\n" + std::string (20000, '1') + ",0,0,0\n";
    garbage += std::string (30000, '9');

    // Then a sample no garbage line can produce, to know when all was read.
    garbage += "\n0.25,0.5,0.5,0.75\n";
    const auto marker = normalised (0.25f, 0.5f, 0.5f, 0.75f);
    const std::vector<float> markerValues { (float) marker.w, (float) marker.x, (float) marker.y, (float) marker.z };

    std::atomic<bool> done { false }, written { false };
    std::thread writer ([&]
    {
        written = tracker.write (garbage);
        done = true;
    });

    // The message thread keeps running through it all and reaches the marker.
    const bool finished = pumpUntil ([&]
    {
        if (! done)
            return false;

        const auto all = sink.messages();
        return all.size() >= 5 && all[all.size() - 5].values == markerValues;
    }, 120000);

    writer.join();
    EXPECT_TRUE (written.load());
    EXPECT_TRUE (finished);

    const auto received = sink.messages();
    EXPECT_GT (received.size(), 5u);

    for (const auto& m : received)
        for (const float v : m.values)
            ASSERT_TRUE (std::isfinite (v)) << m.address;

    EXPECT_TRUE (std::isfinite (engine.getRoll()) && std::isfinite (engine.getPitch()) && std::isfinite (engine.getYaw()));
}
