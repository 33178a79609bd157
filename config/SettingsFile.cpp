#include "config/SettingsFile.h"
#include "config/SettingsStore.h"

SettingsFile::SettingsFile (const juce::File& f, int delayMs)
    : juce::PropertySet (false),   // key names are case-sensitive
      file (f),
      millisecondsBeforeSaving (delayMs)
{
    getAllProperties().addArray (SettingsStore::readFile (file));
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsWriting || save();
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    stopTimer();

    if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    if (! SettingsStore::writeFile (file, getAllProperties()))
        return false;

    needsWriting = false;
    return true;
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;

    if (millisecondsBeforeSaving > 0)
        startTimer (millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}
