#pragma once

#include "logic/orientation/Orientation.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

/** The recordings of real head motion the prediction benchmark replays: every "*.csv"
    in a folder, each a file of "t,w,x,y,z" lines (seconds, a quaternion) with '#'
    lines of its own header. */
namespace PredictionRecordings
{
struct Sample
{
    double time = 0.0;
    Quaternion pose;
};

struct Recording
{
    std::string name;
    std::vector<Sample> samples;
};

inline std::vector<std::string> listIn (const std::string& folder)
{
    std::vector<std::string> files;

    for (const auto& f : juce::File (folder).findChildFiles (juce::File::findFiles, true, "*.csv"))
        files.push_back (f.getFullPathName().toStdString());

    std::sort (files.begin(), files.end());
    return files;
}

inline Recording readRecording (const std::string& path)
{
    Recording r;
    r.name = juce::File (path).getFileNameWithoutExtension().toStdString();
    std::ifstream in (path);
    std::string line;

    while (std::getline (in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;

        std::replace (line.begin(), line.end(), ',', ' ');
        std::istringstream fields (line);
        Sample s;

        if ((fields >> s.time >> s.pose.w >> s.pose.x >> s.pose.y >> s.pose.z) && Orientation::normalise (s.pose))
            r.samples.push_back (s);
    }

    return r;
}
} // namespace PredictionRecordings
