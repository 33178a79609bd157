#pragma once

#include <juce_events/juce_events.h>

/**
    The settings file as the window keeps it: the pairs SettingsStore::readFile
    found at start, changed through juce::PropertySet's setters, and written whole
    with SettingsStore::writeFile (keys in the order read, new ones after) a while
    after the last change and when the object goes, as juce::PropertiesFile did,
    whose reading and writing met faults of JUCE itself.

    [message thread] The delayed write runs on a juce::Timer.
*/
class SettingsFile  : public juce::PropertySet,
                      private juce::Timer
{
public:
    /** Reads the file. A change is written millisecondsBeforeSaving after it, at
        once for 0, and only by save() or on destruction for a negative delay.
    */
    SettingsFile (const juce::File& file, int millisecondsBeforeSaving);

    /** Writes any change not written yet. */
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept   { return file; }

    /** Writes the file when something changed since it was last written. */
    bool saveIfNeeded();

    /** Writes the file now; false when it cannot be written (the change stays
        pending).
    */
    bool save();

private:
    void propertyChanged() override;
    void timerCallback() override;

    const juce::File file;
    const int millisecondsBeforeSaving;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
