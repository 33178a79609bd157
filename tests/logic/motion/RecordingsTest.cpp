// The recordings the prediction benchmark replays, and the reader it replays them with.

#include "motion/Recordings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::vector<std::filesystem::path> shippedRecordings()
{
    std::vector<std::filesystem::path> paths;

    for (const auto& entry : std::filesystem::directory_iterator (VANTOREL_SOURCE_DIR "/bench/motion/recordings"))
        if (entry.path().extension() == ".csv")
            paths.push_back (entry.path());

    std::sort (paths.begin(), paths.end());
    return paths;
}

Recordings::Recording parse (const std::string& text)
{
    std::istringstream in (text);
    return Recordings::parseRecording (in);
}

bool hasNote (const Recordings::Recording& r, const std::string& start)
{
    return std::any_of (r.notes.begin(), r.notes.end(),
                        [&] (const std::string& n) { return n.rfind (start, 0) == 0; });
}
} // namespace

TEST (Recordings, ShippedFilesReadWholeAndSayWhereTheyComeFrom)
{
    const auto paths = shippedRecordings();
    ASSERT_FALSE (paths.empty());

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.string());
        const auto r = Recordings::readRecording (path.string());

        ASSERT_TRUE (r.ok()) << r.error;
        EXPECT_GE (r.samples.size(), 100u);
        EXPECT_GE (r.samples.front().t, 0.0);
        EXPECT_TRUE (hasNote (r, " source:"));
        EXPECT_TRUE (hasNote (r, " licence:"));
        EXPECT_TRUE (hasNote (r, " original rate:"));
    }
}

TEST (Recordings, ReadsSamplesAndNotes)
{
    const auto r = parse ("# a note\n"
                          "0,1,0,0,0\r\n"
                          "\n"
                          "0.016,0.7071067811865476,0,0.7071067811865476,0\n");

    ASSERT_TRUE (r.ok()) << r.error;
    ASSERT_EQ (r.samples.size(), 2u);
    EXPECT_EQ (r.samples[1].t, 0.016);
    EXPECT_EQ (r.samples[1].w, 0.7071067811865476);
    EXPECT_EQ (r.samples[1].y, 0.7071067811865476);
    ASSERT_EQ (r.notes.size(), 1u);
    EXPECT_EQ (r.notes[0], " a note");
}

TEST (Recordings, RefusesAFileWithABrokenLineAndNamesIt)
{
    struct Case
    {
        const char* why;
        const char* secondLine;
        const char* error;
    };

    const Case cases[] = {
        { "four fields", "0.02,1,0,0", "line 2: expected t,w,x,y,z but found 4 fields" },
        { "six fields", "0.02,1,0,0,0,0", "line 2: expected t,w,x,y,z but found 6 fields" },
        { "trailing comma", "0.02,1,0,0,0,", "line 2: expected t,w,x,y,z but found 6 fields" },
        { "empty field", "0.02,1,,0,0", "line 2: '' is not a number" },
        { "word", "0.02,one,0,0,0", "line 2: 'one' is not a number" },
        { "number and more", "0.02,1x,0,0,0", "line 2: '1x' is not a number" },
        { "space inside", "0.02, 1,0,0,0", "line 2: ' 1' is not a number" },
        { "not finite", "0.02,nan,0,0,0", "line 2: 'nan' is not a number" },
        { "not unit", "0.02,1,0.001,0,0", "line 2: not a unit quaternion" },
        { "time repeats", "0.01,1,0,0,0", "line 2: time 0.01 does not follow" },
        { "time goes back", "0.005,1,0,0,0", "line 2: time 0.005 does not follow" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto r = parse (std::string ("0.01,1,0,0,0\n") + c.secondLine + "\n0.03,1,0,0,0\n");

        EXPECT_FALSE (r.ok());
        EXPECT_EQ (r.error.rfind (c.error, 0), 0u) << r.error;
        EXPECT_TRUE (r.samples.empty());
    }
}

TEST (Recordings, RefusesWhatCannotBeReplayed)
{
    EXPECT_EQ (parse ("-0.01,1,0,0,0\n0.01,1,0,0,0\n").error.rfind ("line 1: time -0.01 is before", 0), 0u);
    EXPECT_EQ (parse ("# only notes\n0,1,0,0,0\n").error, "fewer than two samples");

    const auto missing = Recordings::readRecording ("/nonexistent/recording.csv");
    EXPECT_EQ (missing.error, "cannot open /nonexistent/recording.csv");
}
