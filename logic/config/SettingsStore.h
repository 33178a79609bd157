#pragma once

#include "logic/config/ConfigValues.h"

#include <functional>
#include <optional>

/**
    The settings file's contents and place: the keys in the order they are
    written (the configuration table's, then the marker), their mapping to and
    from the control values, the file's bytes, and the folder the file lives in.
    The window keeps the file open in a SettingsFile and moves key/value pairs
    between it and these functions.

    Everything here is [any thread] except the file and folder functions, which
    touch the file system ([message thread] in practice).
*/
namespace SettingsStore
{
    /** The file's name, and how long the window waits after a change before it
        writes the file.
    */
    inline constexpr const char* fileName = "VantorelSettings.conf";
    inline constexpr int millisecondsBeforeSaving = 3000;

    /** The marker key: the file is used only when it reads as non-zero. */
    inline constexpr const char* markerKey = "loadSettingsFile";

    /** Folder below the user's application data folder used when the executable's
        folder cannot be written (an installed program).
    */
    inline constexpr const char* fallbackFolderName = "Vantorel";

    /** Every key, in the order they are written; the marker is last. */
    const juce::StringArray& keys();

    /** Every key with their values as stored text (bools as "1"/"0", item IDs in
        decimal, field texts unchanged), in key order, the marker set to "1". The
        pairs are case-sensitive.
    */
    juce::StringPairArray toProperties (const ConfigValues& values);

    /** True when the stored marker reads as a non-zero integer; a missing key or an
        empty (unreadable, absent) file gives false: the first-start path then runs.
    */
    bool shouldRestore (const juce::StringPairArray& stored);

    /** The control values a stored file restores. Keys are matched case-sensitively;
        a missing key gives: item ID 0 (nothing selected), toggle off, empty text.
        Bools and item IDs are read as juce::String::getIntValue reads them.
    */
    ConfigValues fromProperties (const juce::StringPairArray& stored);

    /** The pairs a settings file holds, in file order, read as the first release
        (through juce::PropertiesFile) read them: a file that starts with JUCE's
        binary marker as binary, any other as XML. A file that is missing, cannot be
        read or does not pass XmlCheck gives none, so the first-start path runs. A
        value that release stored as an element (typed text that parsed as XML) reads
        as the text it made of the element; where it would have crashed making it,
        the value is left out, as a missing key. A binary key or value that is not
        UTF-8 is left out too.
    */
    juce::StringPairArray readFile (const juce::File& file);

    /** The same for a file's bytes. */
    juce::StringPairArray readFileBytes (const void* data, size_t size);

    /** What readFile found, and whether a file was there that it could not read
        (not a settings file JUCE wrote, cut short, refused by XmlCheck, not
        readable at all), with the bytes that were read, so that they can be kept.
        A missing file is not unreadable: that is a first start.
    */
    struct Contents
    {
        juce::StringPairArray pairs { false };
        bool unreadable = false;
        juce::MemoryBlock bytes;
        bool bytesRead = false;   // false for a file too long to read, or that failed
    };

    Contents readContents (const juce::File& file);

    /** Where an unreadable file is kept, beside it, before anything is written over
        it: "VantorelSettings.conf.unreadable", or when that name holds other bytes
        "...unreadable-2", "-3" and so on. An earlier copy is never written over; one
        that holds the same bytes already is the copy (a second start does not make
        another).
    */
    inline constexpr const char* unreadableSuffix = ".unreadable";

    struct Kept
    {
        juce::File copy;        // where the bytes are kept; none when that failed
        juce::String problem;   // why they could not be kept, as the system says it
    };

    Kept keepUnreadable (const juce::File& file, const Contents& contents);

    /** The text the first release made of a value it had kept as an element:
        XmlElement::toString in its single-line form, followed step by step. Nothing
        where that call crashes: in that form an element after a text is still laid
        out on lines of its own, and the line end it then writes is a null pointer.
    */
    std::optional<juce::String> textOfStoredElement (const juce::XmlElement& element);

    /** The file's text for these pairs: each a VALUE element whose "name" and "val"
        attributes hold key and value, escaped, whatever the value holds. For any
        value that does not parse as XML this is byte for byte what the first release
        wrote (it kept values that did as elements, which it could not always read
        back).
    */
    juce::String fileText (const juce::StringPairArray& pairs);

    /** Replaces the file with fileText (pairs), through a temporary file beside it,
        so that a write that fails leaves the file as it was. On failure, the
        system's reason ("No space left on device", "Read-only file system").
    */
    juce::Result writeFile (const juce::File& file, const juce::StringPairArray& pairs);

    /** The same for any bytes. */
    juce::Result writeBytes (const juce::File& file, const void* data, size_t size);

    /** The folder holding the running executable, however it was started (by
        its path, or by its name through PATH from any folder).
    */
    juce::File executableFolder();

    /** userApplicationDataDirectory/"Vantorel" (on Linux ~/.config/Vantorel). */
    juce::File userFallbackFolder();

    /** True when a settings file can be created or replaced in this folder: the
        folder exists and may be written, and an existing settings file in it may be
        written too.
    */
    bool canWriteSettingsIn (const juce::File& folder);

    /** The folder to read and write the settings in: the executable's folder when
        canWrite says so, otherwise the fallback. Reading and writing use the same
        choice, so settings written to the fallback are found again.
    */
    juce::File chooseFolder (const juce::File& preferred,
                             const juce::File& fallback,
                             const std::function<bool (const juce::File&)>& canWrite = canWriteSettingsIn);

    /** chooseFolder (executableFolder(), userFallbackFolder()): the default for the
        main window.
    */
    juce::File defaultFolder();

    /** The settings file inside a folder: folder/"VantorelSettings.conf". */
    juce::File fileIn (const juce::File& folder);
}
