#pragma once

#include "motion/Recordings.h"
#include "logic/orientation/Orientation.h"

#include <algorithm>
#include <string>
#include <vector>

/** The recordings of real head motion the prediction benchmark replays: every "*.csv"
    under a folder, read by Recordings.h, each sample as a time and a pose. */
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
    std::string error;   // why the file was refused, empty when read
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
    const auto read = Recordings::readRecording (path);
    Recording r;
    r.name = juce::File (path).getFileNameWithoutExtension().toStdString();
    r.error = read.error;

    for (const auto& s : read.samples)
        r.samples.push_back ({ s.t, { s.w, s.x, s.y, s.z } });

    return r;
}
} // namespace PredictionRecordings
