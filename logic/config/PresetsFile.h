#pragma once

#include "logic/config/ConfigValues.h"

#include <optional>
#include <vector>

/**
    The read-only presets file "presets.xml": where it is found, what it offers
    and how one preset changes the control values.

    Every child element of the root is one preset; its attributes carry the
    settings keys (never "ipAddress" or "portChoice") plus "ID" and "name".
    Loaded at start-up on the message thread, and again whenever the file found
    changes on disk (reloadIfChanged); the program itself only reads it.
*/
class PresetsFile
{
public:
    enum class Status
    {
        missing,     // no file found
        unreadable,  // a file was found but is not well-formed XML, or fails XmlCheck
        loaded
    };

    /** One entry of the presets combo box: the preset's ID is the item ID. */
    struct Entry
    {
        int id = 0;
        juce::String name;
    };

    /** Texts the presets combo box shows while nothing is selected. */
    static constexpr const char* selectText = "select preset";
    static constexpr const char* missingText = "presets.xml file is missing";
    static constexpr const char* unreadableText = "presets.xml file cannot be read";

    /** Deepest parent folder whose "Resources" folder is tried. */
    static constexpr int maxLevelsUp = 15;

    PresetsFile() = default;

    /** Finds the file from a starting folder: startFolder/"presets.xml" first, then
        "Resources"/"presets.xml" in the starting folder and up to 15 folders above.
        When none is there and a program folder is given, the places of
        programPlaces (programFolder) are tried in their order. Only files count (a
        folder named "presets.xml" is passed over). Returns juce::File() when none
        is found. [any thread]
    */
    static juce::File locate (const juce::File& startFolder, const juce::File& programFolder = {});

    /** Where an installed or unpacked program keeps its presets, relative to the
        folder holding the executable: beside it, in a "Resources" folder beside it,
        then in the install's data folder ../share/vantorel and its "Resources".
        Empty when no folder is given. [any thread]
    */
    static juce::Array<juce::File> programPlaces (const juce::File& programFolder);

    /** locate and programPlaces for another file kept beside presets.xml (trackers.xml):
        the same places in the same order, with this file name. [any thread] */
    static juce::File locateNamed (const juce::String& fileName, const juce::File& startFolder,
                                   const juce::File& programFolder = {});
    static juce::Array<juce::File> programPlacesNamed (const juce::String& fileName, const juce::File& programFolder);

    /** Locates and parses the file; the search starts at the working directory,
        then looks where the program is (see locate). Replaces whatever was loaded.
        [message thread]
    */
    Status load (const juce::File& startFolder = juce::File::getCurrentWorkingDirectory(),
                 const juce::File& programFolder = {});

    /** Parses this file (for tests and for a file found elsewhere). [message thread] */
    Status loadFile (const juce::File& file);

    /** Looks for the file again as load does and loads it when another file is found
        now, or the one found before changed on disk (its time or size), appeared or
        went. Returns true when it loaded again. Cheap enough to call every second: a
        few file lookups. [message thread]
    */
    bool reloadIfChanged (const juce::File& startFolder = juce::File::getCurrentWorkingDirectory(),
                          const juce::File& programFolder = {});

    /** How often the programs look at the file for a change (reloadWhenDue). */
    static constexpr int recheckIntervalMs = 1000;

    /** reloadIfChanged, at most once every recheckIntervalMs of nowMs (any steady
        clock in milliseconds; the first call looks), so a timer of any rate may call
        it at every tick. The window and the headless bridge both follow the file so.
        [message thread]
    */
    bool reloadWhenDue (double nowMs,
                        const juce::File& startFolder = juce::File::getCurrentWorkingDirectory(),
                        const juce::File& programFolder = {});

    /** The result of the last load. [message thread] */
    Status getStatus() const noexcept                   { return status; }

    /** True when a file was found, readable or not. [message thread] */
    bool fileExists() const noexcept                    { return status != Status::missing; }

    /** The file found by the last load, juce::File() when none. [message thread] */
    const juce::File& getFile() const noexcept          { return file; }

    /** The text the combo box shows while nothing is selected: "select preset", or
        why nothing can be offered. [message thread]
    */
    juce::String getPlaceholderText() const;

    /** The presets to list, in ascending ID order. A preset counts when its "ID" is
        a positive decimal number written without sign, spaces or leading zeros; for
        an ID carried twice the first in the file wins. An empty name is shown as
        "Preset N". [message thread]
    */
    std::vector<Entry> getEntries() const;

    /** The preset carrying this ID, nullptr when none does. [message thread] */
    const juce::XmlElement* findPreset (int id) const;

    /** Copies a preset into the control values: the five switches always (a missing
        one switches its message off), every other attribute only when present and
        not empty. Returns false, changing nothing, when no preset carries the ID:
        the caller then applies the configuration as it stands. [message thread]
    */
    bool applyTo (int id, ConfigValues& values) const;

    /** The preset a first start (no settings file) sends as. */
    static constexpr int firstStartPreset = 1;

    /** What a first start makes of values: each field's first-start text from the
        configuration table (the host 127.0.0.1), then the first-start preset when the
        file has it. The window and the headless bridge both start so. [message thread]
    */
    void applyFirstStart (ConfigValues& values) const;

    /** applyFirstStart over the values before anything is loaded. [message thread] */
    ConfigValues firstStartValues() const;

    /** applyTo for one preset element. [any thread] */
    static void applyPresetElement (const juce::XmlElement& preset, ConfigValues& values);

    /** The parsed root element, nullptr when nothing was loaded. [message thread] */
    const juce::XmlElement* getRoot() const noexcept    { return root.get(); }

private:
    static juce::File locateFromWorkingFolder (const juce::String& fileName, const juce::File& startFolder);
    static bool isCanonicalId (const juce::String& text, int& id);

    // What the file on disk looked like when it was read: a change means a new version.
    struct Stamp
    {
        bool exists = false;
        juce::int64 size = 0;
        juce::int64 modified = 0;

        bool operator== (const Stamp& other) const
        {
            return exists == other.exists && size == other.size && modified == other.modified;
        }
    };

    static Stamp stampOf (const juce::File& fileOnDisk);

    std::unique_ptr<juce::XmlElement> root;
    juce::File file;
    Stamp stamp;
    Status status = Status::missing;
    std::optional<double> lastRecheckMs;   // when reloadWhenDue last looked

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsFile)
};
