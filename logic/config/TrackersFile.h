#pragma once

#include "logic/input/TrackerForms.h"

#include <juce_core/juce_core.h>

#include <optional>

/**
    The read-only file "trackers.xml": the OSC forms of tracker apps (phones,
    headphones) the tracker port reads besides its own "/bridge/..." addresses and
    opentrack. Found where presets.xml is found (PresetsFile::locateNamed), checked as
    it is (XmlCheck), and followed as it changes on disk.

    Every <tracker> element of the root <trackers> is one app's form:
        app             the name the status shows ("ZIG SIM"); required
        address         an OSC address pattern ("/{a,b}/quaternion"); required
        quaternion      the four numbers' order and signs, as inputKey writes them
                        ("x, y, z, w", "qW, qX, -qY, qZ"); or
        wOptional       "yes": three numbers alone are x, y, z, and w is computed
                        (w must come last); default "no"
        angles          the three numbers' order and signs ("yaw, pitch, roll",
                        "roll, -pitch, yaw"), with
        unit            "degrees" (the default) or "radians"
        extraArguments  how many arguments of any type may follow (default 0)
        worldAxes       the app's world x, y and z axes in this program's (x right,
                        y forward, z up), e.g. "y, -x, z"; default "x, y, z"
        bodyAxes        the app's device axes in the head's, the same way
        port            the port the app sends to by default (shown, not used)
        documented      where the form is written down (shown, not used)
    An entry that cannot be read is said in words and skipped; the others still
    read. A missing or unreadable file is said in words, and the built-in forms are
    read as ever.

    Loaded and followed on the message thread; the table it makes (getForms) is
    immutable and goes to the input's thread.
*/
class TrackersFile
{
public:
    enum class Status
    {
        missing,     // no file found
        unreadable,  // found, but not well-formed XML, failing XmlCheck, or not <trackers>
        loaded       // read; some entries may still have been skipped (getProblems)
    };

    static constexpr const char* fileName = "trackers.xml";

    TrackersFile() = default;

    /** The most entries read; a datagram is matched against each. */
    static constexpr int maxEntries = 64;

    /** The most arguments an entry lets follow its numbers. */
    static constexpr int maxExtraArguments = 16;

    /** What a file's root holds: the entries read and, for each one skipped, why. */
    struct Reading
    {
        std::vector<TrackerForm> forms;
        juce::StringArray problems;
    };

    /** Reads every entry of a root element. [any thread] */
    static Reading readRoot (const juce::XmlElement& root);

    /** Reads one <tracker> element; nothing, with the reason in problem, when it
        cannot be. [any thread] */
    static std::optional<TrackerForm> readEntry (const juce::XmlElement& entry, juce::String& problem);

    /** Reads a file's bytes as loadFile reads the file's. [any thread] */
    static std::pair<Status, Reading> readBytes (const void* data, size_t size, juce::String& whyUnreadable);

    /** A rotation from three signed axis names ("y, -x, z"): where this program's frame
        finds the other frame's x, y and z axes. Nothing, with the reason, for anything
        else (a mirror included). [any thread] */
    static std::optional<Quaternion> readAxes (const juce::String& text, juce::String& problem);

    //==============================================================================
    /** The user's own form from the settings (the customTracker... fields), read as an
        entry of the file is, named "custom". Nothing, with problem empty, when the
        address is empty (no own form); nothing, with the reason, when a field does not
        read. Arguments naming yaw, pitch or roll are three angles, any others a
        quaternion's order ("x, y, z, w" when empty); empty axes are "x, y, z".
        [any thread] */
    static std::optional<TrackerForm> readCustom (const juce::String& address, const juce::String& arguments,
                                                  bool radians, const juce::String& worldAxes,
                                                  const juce::String& bodyAxes, juce::String& problem);

    /** What readCustom says of each field alone, empty when it reads (empty included).
        The settings' checks. [any thread] */
    static juce::String problemInCustomAddress (const juce::String& text);
    static juce::String problemInCustomArguments (const juce::String& text);
    static juce::String problemInCustomAxes (const juce::String& text);

    static constexpr const char* customName = "custom";

    //==============================================================================
    /** Finds and reads the file (see PresetsFile::locateNamed). [message thread] */
    Status load (const juce::File& startFolder = juce::File::getCurrentWorkingDirectory(),
                 const juce::File& programFolder = {});

    /** Reads this file. [message thread] */
    Status loadFile (const juce::File& file);

    /** Looks again as load does and reads the file when another is found, or the one
        found changed on disk, appeared or went. True when it read again. [message thread] */
    bool reloadIfChanged (const juce::File& startFolder = juce::File::getCurrentWorkingDirectory(),
                          const juce::File& programFolder = {});

    /** reloadIfChanged at most once every recheckIntervalMs. [message thread] */
    bool reloadWhenDue (double nowMs,
                        const juce::File& startFolder = juce::File::getCurrentWorkingDirectory(),
                        const juce::File& programFolder = {});

    static constexpr int recheckIntervalMs = 1000;

    Status getStatus() const noexcept                   { return status; }
    const juce::File& getFile() const noexcept          { return file; }

    /** The forms read; an empty table when none. Never null. [message thread] */
    const SharedTrackerForms& getForms() const noexcept { return forms; }

    /** What is wrong, one line each: the file missing or unreadable, or each entry
        skipped. Empty when every entry was read. [message thread] */
    const juce::StringArray& getProblems() const noexcept   { return problems; }

    /** The file in one line: where it is and the apps it reads, or why none.
        [message thread] */
    juce::String describe() const;

private:
    struct Stamp
    {
        bool exists = false;
        juce::int64 size = 0, modified = 0;

        bool operator== (const Stamp& o) const  { return exists == o.exists && size == o.size && modified == o.modified; }
    };

    static Stamp stampOf (const juce::File&);

    juce::File file;
    Stamp stamp;
    Status status = Status::missing;
    SharedTrackerForms forms = std::make_shared<const TrackerForms>();
    juce::StringArray problems { missingLine() };
    std::optional<double> lastRecheckMs;

    static juce::String missingLine();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackersFile)
};
