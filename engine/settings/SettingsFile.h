#pragma once

#include "logic/config/SettingsStore.h"

#include <juce_events/juce_events.h>

#include <functional>

/**
    The settings file as the window keeps it: the pairs SettingsStore::readFile
    found at start, changed through juce::PropertySet's setters, and written whole
    with SettingsStore::writeFile (keys in the order read, new ones after) a while
    after the last change and when the object goes, as juce::PropertiesFile did,
    whose reading and writing met faults of JUCE itself.

    Nothing is lost without a word: a file that is there but cannot be read is
    copied beside it before anything is written over it (and nothing is, while no
    copy can be made), and a write that fails keeps the change pending, tried
    again with the next change and when the object goes, and says why until a
    write succeeds.

    [message thread] The delayed write runs on a juce::Timer.
*/
class SettingsFile  : public juce::PropertySet,
                      private juce::Timer
{
public:
    /** [message thread] Reads the file, and keeps a copy of it when it cannot be
        read. A change is written millisecondsBeforeSaving after it, at once for
        0, and only by save() or on destruction for a negative delay.
    */
    SettingsFile (const juce::File& file, int millisecondsBeforeSaving);

    /** [message thread] Writes any change not written yet (a last try after failed
        writes).
    */
    ~SettingsFile() override;

    /** [any thread] */
    const juce::File& getFile() const noexcept   { return file; }

    /** [message thread] Writes the file when something changed since it was last
        written; false when that write failed.
    */
    bool saveIfNeeded();

    /** [message thread] Writes the file now; false when it cannot be written (the
        change stays pending).
    */
    bool save();

    /** [message thread] True when the file was there at start but could not be
        read: the values are those of a first start.
    */
    bool wasUnreadable() const noexcept          { return unreadable; }

    /** [message thread] Where the unreadable file is kept; none while no copy could
        be made.
    */
    const juce::File& getKeptCopy() const noexcept   { return keptCopy; }

    /** [message thread] Why the last write failed, as the system says it, or that
        an unreadable file could not be copied (so nothing is written over it);
        empty once a write succeeds.
    */
    const juce::String& getWriteProblem() const noexcept   { return writeProblem; }

    /** [message thread] True while a change has not reached the file. */
    bool hasUnsavedChanges() const noexcept      { return needsWriting; }

    /** [message thread] Called when getWriteProblem or getKeptCopy changed. */
    std::function<void()> onStateChange;

private:
    void propertyChanged() override;
    void timerCallback() override;
    juce::Result write();
    bool keepCopy();
    void setWriteProblem (const juce::String&);

    const juce::File file;
    const int millisecondsBeforeSaving;
    bool needsWriting = false;

    bool unreadable = false;
    SettingsStore::Contents unreadableContents;   // until they are kept
    juce::File keptCopy;
    juce::String keepProblem, writeProblem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};

/**
    What the window and the headless bridge say about the settings file. Plain
    functions of their arguments: [any thread].
*/
namespace SettingsMessages
{
    /** "settings file could not be read: started as on a first start" */
    juce::String unreadable();

    /** "its copy: " and the copy's full path. */
    juce::String keptAs (const juce::File& copy);

    /** "settings not saved: " and the reason, its first letter in lower case. */
    juce::String notSaved (const juce::String& reason);

    /** The reason a write gives while no copy of the unreadable file could be made. */
    juce::String noCopy (const juce::String& reason);

    /** The lines the window's footer shows instead of its usual texts, at most two:
        that the file was unreadable, and then why settings are not saved or else
        where the copy is; or only why settings are not saved. None when all is well.
    */
    juce::StringArray footerLines (const SettingsFile&);

    /** The headless bridge's line about an unreadable file. */
    juce::String unreadableLine (const juce::File& file, const SettingsStore::Kept&);
}
