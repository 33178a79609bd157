#include "logic/config/DataFilePlaces.h"

namespace DataFilePlaces
{
juce::File searchStart (const juce::File& settingsFileGiven, const juce::File& workingFolder)
{
    return settingsFileGiven == juce::File() ? workingFolder : settingsFileGiven.getParentDirectory();
}

juce::File settingsFileIn (const juce::StringArray& arguments, const juce::File& workingFolder)
{
    const juce::String option ("--settings");

    for (int i = 0; i < arguments.size(); ++i)
    {
        juce::String path;

        if (arguments[i].startsWith (option + "="))
            path = arguments[i].fromFirstOccurrenceOf ("=", false, false);
        else if (arguments[i] == option && i + 1 < arguments.size() && ! arguments[i + 1].startsWith ("--"))
            path = arguments[i + 1];

        if (path.isNotEmpty())
            return workingFolder.getChildFile (path);
    }

    return {};
}
}
