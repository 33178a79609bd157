// The settings file under real faults: a file that cannot be read, a folder that
// cannot be written, a disk that fills up. Each case shows what the user is told
// and that nothing is lost: the unreadable bytes are kept, a failed write leaves
// the file as it was, and the values reach the file once it can be written, at
// the latest when the settings object goes (the window's quit path).

#include "engine/settings/SettingsFile.h"
#include "logic/config/SettingsStore.h"
#include "support/CannotRun.h"
#include "support/FreshFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#if JUCE_LINUX
 #include <csignal>
 #include <sched.h>
 #include <sys/mount.h>
 #include <sys/resource.h>
#endif

namespace
{
struct TempFolder
{
    TempFolder()   { EXPECT_TRUE (folder.isDirectory()); }
    ~TempFolder()  { folder.deleteRecursively(); }

    const juce::File folder = TestSupport::createFreshFolder ("vantorel-settings-faults");
};

juce::StringPairArray pairsOf (std::initializer_list<std::pair<const char*, juce::String>> list)
{
    juce::StringPairArray pairs (false);

    for (const auto& [key, value] : list)
        pairs.set (key, value);

    return pairs;
}

// juce::File::replaceWithData deletes the file for no bytes.
bool put (const juce::File& file, const std::string& bytes)
{
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out << bytes;
    return out.good();
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    return bytes;
}

juce::MemoryBlock bytesOf (const std::string& text)
{
    return { text.data(), text.size() };
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories
                                                                                     | juce::File::ignoreHiddenFiles))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    return names;
}

juce::File settingsFileIn (const juce::File& folder)
{
    return folder.getChildFile (SettingsStore::fileName);
}

juce::String storedValue (const juce::File& file, const char* key)
{
    return SettingsStore::readFile (file)[key];
}
} // namespace

TEST (SettingsFaults, AnUnreadableFileIsKeptBesideItAndTheStartIsAFirstStart)
{
    const auto released = juce::File (VANTOREL_SOURCE_DIR).getChildFile ("tests/engine/settings/fixtures/VantorelSettings-3.0.conf");
    const auto releasedText = released.loadFileAsString().toStdString();

    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "a hand edit that broke the XML", "<PROPERTIES><VALUE name=\"ipAddress\" val=\"10.0.0.7\"></PROPERTIES>" },
        { "a copy cut short", releasedText.substr (0, releasedText.size() / 2) },
        { "a text the XML parser must not be given",
          "<PROPERTIES><VALUE name=\"loadSettingsFile\" val=\"1\"/><?x?>b</PROPERTIES>" },
        { "not UTF-8", "<PROPERTIES><VALUE name=\"ipAddress\" val=\"caf\xe9\"/></PROPERTIES>" },
        { "another program's XML", "<presets><preset ID=\"1\"/></presets>" },
        { "cut to nothing", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder temp;
        const auto file = settingsFileIn (temp.folder);
        ASSERT_TRUE (put (file, c.bytes));

        {
            SettingsFile settings (file, -1);

            // First-start values, and the copy made before anything was written.
            EXPECT_TRUE (settings.wasUnreadable());
            EXPECT_FALSE (SettingsStore::shouldRestore (settings.getAllProperties()));
            const auto copy = temp.folder.getChildFile ("VantorelSettings.conf.unreadable");
            EXPECT_EQ (settings.getKeptCopy(), copy);
            EXPECT_EQ (bytesOf (copy), bytesOf (c.bytes));
            EXPECT_EQ (settings.getWriteProblem(), "");

            EXPECT_EQ (SettingsMessages::footerLines (settings),
                       juce::StringArray ("settings file could not be read: started as on a first start",
                                          "its copy: " + copy.getFullPathName()));

            settings.setValue ("ipAddress", "127.0.0.1");
            settings.setValue ("loadSettingsFile", "1");
            EXPECT_TRUE (settings.save());
        }

        EXPECT_EQ (storedValue (file, "ipAddress"), "127.0.0.1");
        EXPECT_EQ (namesIn (temp.folder), juce::StringArray ("VantorelSettings.conf", "VantorelSettings.conf.unreadable"));
    }
}

TEST (SettingsFaults, EarlierCopiesAreNeverWrittenOverAndTheSameBytesAreKeptOnce)
{
    TempFolder temp;
    const auto file = settingsFileIn (temp.folder);
    const auto keep = [&] (const std::string& bytes)
    {
        EXPECT_TRUE (put (file, bytes));
        const SettingsFile settings (file, -1);
        EXPECT_TRUE (settings.wasUnreadable());
        return settings.getKeptCopy().getFileName();
    };

    EXPECT_EQ (keep ("<PROPERTIES>first"), "VantorelSettings.conf.unreadable");
    EXPECT_EQ (keep ("<PROPERTIES>second"), "VantorelSettings.conf.unreadable-2");
    // A start that meets the same unreadable file again (the window and the
    // headless bridge, or a file that could not be written over) makes no new copy.
    EXPECT_EQ (keep ("<PROPERTIES>first"), "VantorelSettings.conf.unreadable");
    EXPECT_EQ (keep ("<PROPERTIES>third"), "VantorelSettings.conf.unreadable-3");

    EXPECT_EQ (bytesOf (temp.folder.getChildFile ("VantorelSettings.conf.unreadable")), bytesOf ("<PROPERTIES>first"));
    EXPECT_EQ (bytesOf (temp.folder.getChildFile ("VantorelSettings.conf.unreadable-2")), bytesOf ("<PROPERTIES>second"));
    EXPECT_EQ (bytesOf (temp.folder.getChildFile ("VantorelSettings.conf.unreadable-3")), bytesOf ("<PROPERTIES>third"));
}

TEST (SettingsFaults, ReadableFilesAndMissingOnesAreNotUnreadable)
{
    const struct
    {
        const char* what;
        std::optional<std::string> bytes;
    } cases[] = {
        { "no file: a first start", std::nullopt },
        { "a file marked not to be used", "<PROPERTIES><VALUE name=\"loadSettingsFile\" val=\"0\"/></PROPERTIES>" },
        { "a file with no values", "<PROPERTIES/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder temp;
        const auto file = settingsFileIn (temp.folder);

        if (c.bytes)
        {
            ASSERT_TRUE (put (file, *c.bytes));
        }

        const SettingsFile settings (file, -1);
        EXPECT_FALSE (settings.wasUnreadable());
        EXPECT_TRUE (SettingsMessages::footerLines (settings).isEmpty());
        EXPECT_EQ (namesIn (temp.folder).size(), c.bytes ? 1 : 0);
    }
}

TEST (SettingsFaults, MessagesReadAsOneSentenceWhateverTheSystemSays)
{
    EXPECT_EQ (SettingsMessages::notSaved ("No space left on device"), "settings not saved: no space left on device");
    EXPECT_EQ (SettingsMessages::notSaved ("There is not enough space on the disk.\r\n"),
               "settings not saved: there is not enough space on the disk");
    EXPECT_EQ (SettingsMessages::notSaved ("USB drive removed"), "settings not saved: USB drive removed");
    EXPECT_EQ (SettingsMessages::notSaved (""), "settings not saved: for a reason the system did not give");

    // Paths as the system writes them (Windows: "Z:\\opt\\...").
    const juce::File file ("/opt/vantorel/VantorelSettings.conf");
    const auto copy = file.getSiblingFile ("VantorelSettings.conf.unreadable");
    EXPECT_EQ (SettingsMessages::unreadableLine (file, { copy, {} }),
               file.getFullPathName() + " could not be read: it is kept as " + copy.getFullPathName());
    EXPECT_EQ (SettingsMessages::unreadableLine (file, { {}, "Read-only file system" }),
               file.getFullPathName() + " could not be read, and no copy of it could be made (read-only file system)");
}

#if JUCE_LINUX
namespace
{
/** A folder on its own small file system, in this process's own mount namespace
    (nothing outside the process sees it), that can be made read-only and
    writable again: root writes through any permission bits, but not through a
    read-only mount.
*/
class OwnMount
{
public:
    OwnMount()
    {
        if (! folder.isDirectory())
            return;

        if (::unshare (CLONE_NEWNS) != 0
            || ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount ("vantorel-test", path(), "tmpfs", 0, "size=1m") != 0)
        {
            problem = std::strerror (errno);
            return;
        }

        mounted = true;
    }

    ~OwnMount()
    {
        if (mounted)
            ::umount (path());

        folder.deleteRecursively();
    }

    bool setReadOnly (bool readOnly)
    {
        return ::mount ("vantorel-test", path(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
    }

    const char* path() const   { return folder.getFullPathName().toRawUTF8(); }

    const juce::File folder = TestSupport::createFreshFolder ("vantorel-settings-mount");
    bool mounted = false;
    juce::String problem;
};

/** Files may grow to no more than a few bytes in this process (the settings file
    is longer), and going beyond fails with EFBIG instead of a signal: a disk that
    is full for the settings file. Undone when it goes.
*/
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &before);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = before;
        limited.rlim_cur = bytes;
        active = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &before);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool active = false;

private:
    rlimit before {};
    void (*previousHandler) (int) = SIG_DFL;
};

/** Fills the file system the file is on; false when it did not fill up. */
bool fill (const juce::File& file)
{
    juce::FileOutputStream out (file);
    juce::HeapBlock<char> zeros (1 << 16, true);

    for (int i = 0; i < 64; ++i)
        if (! out.write (zeros, 1 << 16))
            return true;

    return false;
}

const auto goodPairs = pairsOf ({ { "ipAddress", "10.0.0.7" }, { "portNumber", "9000" }, { "loadSettingsFile", "1" } });

struct Fault
{
    const char* what;
    std::function<bool()> on, off;
    const char* shown;   // what the window's footer says while it lasts
};
} // namespace

TEST (SettingsFaults, AFailedWriteIsShownRetriedWithEachChangeAndNothingIsLostAtQuit)
{
    OwnMount mount;

    if (! mount.mounted)
        VANTOREL_CANNOT_RUN ("no mount namespace of its own (" << mount.problem << "): run as root");

    std::optional<FileSizeLimit> limit;
    const auto filler = mount.folder.getChildFile ("filler");

    const Fault faults[] = {
        { "a read-only folder",
          [&] { return mount.setReadOnly (true); },
          [&] { return mount.setReadOnly (false); },
          "settings not saved: read-only file system" },
        { "a disk that filled up",
          [&] { return fill (filler); },
          [&] { return filler.deleteFile(); },
          "settings not saved: no space left on device" },
        { "a file-size limit",
          [&] { limit.emplace (64); return limit->active; },
          [&] { limit.reset(); return true; },
          "settings not saved: file too large" },
    };

    const auto file = settingsFileIn (mount.folder);

    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.what);
        ASSERT_TRUE (SettingsStore::writeFile (file, goodPairs));
        const auto before = bytesOf (file);

        {
            // Written at once after each change, so that each change is a retry.
            SettingsFile settings (file, 0);

            ASSERT_TRUE (fault.on());
            settings.setValue ("portNumber", "9001");
            EXPECT_TRUE (settings.hasUnsavedChanges());
            EXPECT_EQ (SettingsMessages::footerLines (settings), juce::StringArray (fault.shown));
            EXPECT_EQ (bytesOf (file), before);

            // The next change tries again, and fails again without harm.
            settings.setValue ("ipAddress", "10.0.0.8");
            EXPECT_EQ (SettingsMessages::footerLines (settings), juce::StringArray (fault.shown));
            EXPECT_EQ (bytesOf (file), before);

            // Writable again: the next change writes everything since the start.
            ASSERT_TRUE (fault.off());
            settings.setValue ("rollOscAddress", "/roll");
            EXPECT_FALSE (settings.hasUnsavedChanges());
            EXPECT_TRUE (SettingsMessages::footerLines (settings).isEmpty());
            EXPECT_EQ (storedValue (file, "portNumber"), "9001");
            EXPECT_EQ (storedValue (file, "ipAddress"), "10.0.0.8");

            // Failing again at the last change: the quit path tries once more.
            ASSERT_TRUE (fault.on());
            settings.setValue ("portNumber", "9002");
            EXPECT_EQ (SettingsMessages::footerLines (settings), juce::StringArray (fault.shown));
            ASSERT_TRUE (fault.off());
        }

        EXPECT_EQ (storedValue (file, "portNumber"), "9002");
        EXPECT_EQ (storedValue (file, "rollOscAddress"), "/roll");
        // No temporary file is left behind by the failed writes.
        EXPECT_EQ (namesIn (mount.folder), juce::StringArray ("VantorelSettings.conf"));
    }
}

TEST (SettingsFaults, AnUnreadableFileThatCannotBeCopiedIsNotWrittenOver)
{
    OwnMount mount;

    if (! mount.mounted)
        VANTOREL_CANNOT_RUN ("no mount namespace of its own (" << mount.problem << "): run as root");

    const auto file = settingsFileIn (mount.folder);
    const std::string broken = "<PROPERTIES><VALUE name=\"ipAddress\" val=\"10.0.0.7\">";
    ASSERT_TRUE (put (file, broken));
    ASSERT_TRUE (mount.setReadOnly (true));

    {
        SettingsFile settings (file, 0);
        EXPECT_TRUE (settings.wasUnreadable());
        EXPECT_EQ (settings.getKeptCopy(), juce::File());

        const juce::StringArray shown ("settings file could not be read: started as on a first start",
                                       "settings not saved: the unreadable file could not be copied "
                                       "(read-only file system), so it is not written over");
        EXPECT_EQ (SettingsMessages::footerLines (settings), shown);

        settings.setValue ("ipAddress", "127.0.0.1");
        EXPECT_EQ (SettingsMessages::footerLines (settings), shown);
        EXPECT_EQ (bytesOf (file), bytesOf (broken));

        // Writable again: the copy comes first, then the file.
        ASSERT_TRUE (mount.setReadOnly (false));
        settings.setValue ("loadSettingsFile", "1");
        const auto copy = mount.folder.getChildFile ("VantorelSettings.conf.unreadable");
        EXPECT_EQ (settings.getKeptCopy(), copy);
        EXPECT_EQ (bytesOf (copy), bytesOf (broken));
        EXPECT_EQ (SettingsMessages::footerLines (settings),
                   juce::StringArray ("settings file could not be read: started as on a first start",
                                      "its copy: " + copy.getFullPathName()));
    }

    EXPECT_EQ (storedValue (file, "ipAddress"), "127.0.0.1");
}
#endif
