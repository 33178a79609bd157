// Reader for the head-motion recordings in bench/motion/recordings/: '#' lines of
// notes, then one sample a line, "t,w,x,y,z", t in seconds from the recording's start
// and a unit quaternion. The benchmark replays them with their own timestamps, so a
// file that breaks any of that is refused whole, with the line that broke it.

#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Recordings
{
struct Sample
{
    double t;
    double w, x, y, z;
};

struct Recording
{
    std::vector<Sample> samples;
    std::vector<std::string> notes; // the '#' lines, without the '#'
    std::string error;              // empty when the file was read whole

    bool ok() const { return error.empty(); }
};

// The sources print doubles to the last digit; anything further from 1 than
// this was damaged on the way, not rounded.
constexpr double unitTolerance = 1.0e-9;

namespace detail
{
    inline bool readNumber (const std::string& text, double& value)
    {
        if (text.empty() || text.find_first_of (" \t") != std::string::npos)
            return false;

        errno = 0;
        char* end = nullptr;
        value = std::strtod (text.c_str(), &end);
        return errno == 0 && end == text.c_str() + text.size() && std::isfinite (value);
    }

    inline std::string at (std::size_t lineNumber, const std::string& what)
    {
        return "line " + std::to_string (lineNumber) + ": " + what;
    }
} // namespace detail

inline Recording parseRecording (std::istream& in)
{
    Recording r;
    std::string line;
    std::size_t lineNumber = 0;

    while (std::getline (in, line))
    {
        ++lineNumber;

        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        if (line.empty())
            continue;

        if (line.front() == '#')
        {
            r.notes.push_back (line.substr (1));
            continue;
        }

        std::vector<std::string> fields;
        std::stringstream split (line);
        std::string field;

        while (std::getline (split, field, ','))
            fields.push_back (field);

        if (line.back() == ',')
            fields.emplace_back();

        if (fields.size() != 5)
        {
            r.error = detail::at (lineNumber, "expected t,w,x,y,z but found " + std::to_string (fields.size())
                                                  + " fields");
            break;
        }

        double v[5];

        for (int i = 0; i < 5; ++i)
        {
            if (! detail::readNumber (fields[(std::size_t) i], v[i]))
            {
                r.error = detail::at (lineNumber, "'" + fields[(std::size_t) i] + "' is not a number");
                break;
            }
        }

        if (! r.error.empty())
            break;

        const Sample s { v[0], v[1], v[2], v[3], v[4] };
        const auto norm = std::sqrt (s.w * s.w + s.x * s.x + s.y * s.y + s.z * s.z);

        if (std::abs (norm - 1.0) > unitTolerance)
        {
            r.error = detail::at (lineNumber, "not a unit quaternion (norm " + std::to_string (norm) + ")");
            break;
        }

        if (! r.samples.empty() && ! (s.t > r.samples.back().t))
        {
            r.error = detail::at (lineNumber, "time " + fields[0] + " does not follow "
                                                  + std::to_string (r.samples.back().t));
            break;
        }

        if (r.samples.empty() && s.t < 0.0)
        {
            r.error = detail::at (lineNumber, "time " + fields[0] + " is before the recording's start");
            break;
        }

        r.samples.push_back (s);
    }

    if (r.error.empty() && r.samples.size() < 2)
        r.error = "fewer than two samples";

    if (! r.error.empty())
        r.samples.clear();

    return r;
}

inline Recording readRecording (const std::string& path)
{
    std::ifstream in (path);

    if (! in)
    {
        Recording r;
        r.error = "cannot open " + path;
        return r;
    }

    auto r = parseRecording (in);

    if (! r.ok())
        r.error = path + ": " + r.error;

    return r;
}
} // namespace Recordings
