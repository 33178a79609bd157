/*
 * Keeps a set of settings in memory, marks it as pending on each change and writes it back whole.
 * The delay's timer, a zero delay and the destructor all reach the disk through saveIfNeeded and
 * save, and write decides whether the file may be touched. A file that could not be read blocks
 * writing until keepCopy has succeeded. The message functions at the end turn the resulting state
 * into text for people.
 */
#include "engine/settings/SettingsFile.h"

SettingsFile::SettingsFile (const juce::File& f, int delayMs)
    : juce::PropertySet (false),   // key names are case-sensitive
      file (f),
      millisecondsBeforeSaving (delayMs)
{
    auto contents = SettingsStore::readContents (file);
    // Added to the array itself rather than through the setters, so loading does not call
    // propertyChanged and leave a write pending.
    getAllProperties().addArray (contents.pairs);

    // Kept before anything can be written over it: the user's values may still
    // be found in it by hand.
    if (contents.unreadable)
    {
        unreadable = true;
        unreadableContents = std::move (contents);

        if (! keepCopy())
            writeProblem = SettingsMessages::noCopy (keepProblem);
    }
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
    // A JUCE timer repeats until it is stopped, so this makes the delayed write a single shot,
    // even when the write below fails.
    stopTimer();

    const auto result = write();
    setWriteProblem (result.wasOk() ? juce::String() : result.getErrorMessage());

    if (result.failed())
        return false;

    needsWriting = false;
    return true;
}

juce::Result SettingsFile::write()
{
    if (file == juce::File())
        return juce::Result::fail ("no settings file");

    if (file.isDirectory())
        return juce::Result::fail (file.getFullPathName() + " is a folder");

    if (const auto folder = file.getParentDirectory().createDirectory(); folder.failed())
        return folder;

    // Tried again on each write until a copy exists; once keptCopy is set, this check passes for
    // good.
    if (unreadable && keptCopy == juce::File() && ! keepCopy())
        return juce::Result::fail (SettingsMessages::noCopy (keepProblem));

    return SettingsStore::writeFile (file, getAllProperties());
}

bool SettingsFile::keepCopy()
{
    const auto kept = SettingsStore::keepUnreadable (file, unreadableContents);
    keepProblem = kept.problem;

    if (kept.copy == juce::File())
        return false;

    keptCopy = kept.copy;
    // Needed only until a copy exists: write looks at keptCopy first, so it does not call keepCopy
    // again after this.
    unreadableContents = {};

    if (onStateChange != nullptr)
        onStateChange();

    return true;
}

void SettingsFile::setWriteProblem (const juce::String& problem)
{
    // Repeated failures for the same reason call onStateChange only once.
    if (problem == writeProblem)
        return;

    writeProblem = problem;

    if (onStateChange != nullptr)
        onStateChange();
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;

    // Each change restarts the timer, so a run of changes gives one write: with a delay of 500,
    // changes at 0 and 300 ms are written at about 800 ms.
    if (millisecondsBeforeSaving > 0)
        startTimer (millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}

namespace SettingsMessages
{
namespace
{
    // The system's reasons read as sentences ("Read-only file system."); here they
    // follow a colon.
    juce::String asClause (const juce::String& reason)
    {
        auto text = reason.trim();

        while (text.endsWithChar ('.'))
            text = text.dropLastCharacters (1).trimEnd();

        if (text.isEmpty())
            return "for a reason the system did not give";

        // A second character without case counts as upper case here: "I/O error" stays as it is,
        // while "Disk full" becomes "disk full".
        const auto second = text.substring (1, 2);

        // "USB drive removed" keeps its capitals.
        if (second.isEmpty() || second != second.toUpperCase())
            text = text.substring (0, 1).toLowerCase() + text.substring (1);

        return text;
    }
}

juce::String unreadable()
{
    return "settings file could not be read: started as on a first start";
}

juce::String keptAs (const juce::File& copy)
{
    return "its copy: " + copy.getFullPathName();
}

juce::String notSaved (const juce::String& reason)
{
    return "settings not saved: " + asClause (reason);
}

juce::String noCopy (const juce::String& reason)
{
    return "the unreadable file could not be copied (" + asClause (reason) + "), so it is not written over";
}

juce::StringArray footerLines (const SettingsFile& settings)
{
    juce::StringArray lines;

    if (settings.wasUnreadable())
        lines.add (unreadable());

    // A problem takes the place of the copy's path, which shows again once a write succeeds.
    if (settings.getWriteProblem().isNotEmpty())
        lines.add (notSaved (settings.getWriteProblem()));
    else if (settings.wasUnreadable() && settings.getKeptCopy() != juce::File())
        lines.add (keptAs (settings.getKeptCopy()));

    return lines;
}

juce::String unreadableLine (const juce::File& file, const SettingsStore::Kept& kept)
{
    const auto start = file.getFullPathName() + " could not be read";

    if (kept.copy != juce::File())
        return start + ": it is kept as " + kept.copy.getFullPathName();

    return start + ", and no copy of it could be made (" + asClause (kept.problem) + ")";
}
}
