#include "logic/config/PresetsFile.h"
#include "support/FreshFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace
{
const char* presetXml (const char* children)
{
    static juce::String text;
    text = juce::String ("<?xml version=\"1.0\"?>\n<presets>") + children + "</presets>";
    return text.toRawUTF8();
}

std::vector<int> idsOf (const std::vector<PresetsFile::Entry>& entries)
{
    std::vector<int> ids;

    for (auto& e : entries)
        ids.push_back (e.id);

    return ids;
}
}

class PresetsSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = TestSupport::createFreshFolder ("vantorel-presets");
        ASSERT_TRUE (root.isDirectory());
    }

    void TearDown() override   { root.deleteRecursively(); }

    /** root/d1/d2/.../dN, created. */
    juce::File nested (int levels) const
    {
        auto dir = root;

        for (int i = 1; i <= levels; ++i)
            dir = dir.getChildFile ("d" + juce::String (i));

        EXPECT_TRUE (dir.createDirectory().wasOk());
        return dir;
    }

    static juce::File writePresets (const juce::File& file, const char* children = "<p ID=\"1\" name=\"one\"/>")
    {
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithText (presetXml (children)));
        return file;
    }

    juce::File root;
};

TEST_F (PresetsSearch, WorkingDirectoryFileComesFirst)
{
    const auto start = nested (2);
    const auto here = writePresets (start.getChildFile ("presets.xml"));
    writePresets (start.getChildFile ("Resources/presets.xml"));

    EXPECT_EQ (PresetsFile::locate (start), here);

    here.deleteFile();
    EXPECT_EQ (PresetsFile::locate (start), start.getChildFile ("Resources/presets.xml"));
}

TEST_F (PresetsSearch, ResourcesFoundUpToFifteenLevelsAbove)
{
    const auto file = writePresets (root.getChildFile ("Resources/presets.xml"));

    EXPECT_EQ (PresetsFile::locate (nested (3)), file);
    EXPECT_EQ (PresetsFile::locate (nested (15)), file);
    EXPECT_EQ (PresetsFile::locate (nested (16)), juce::File());

    PresetsFile presets;
    EXPECT_EQ (presets.load (nested (16)), PresetsFile::Status::missing);
    EXPECT_FALSE (presets.fileExists());
    EXPECT_TRUE (presets.getEntries().empty());
    EXPECT_EQ (presets.getPlaceholderText(), "presets.xml file is missing");
}

TEST_F (PresetsSearch, FoldersNamedLikeTheFileAreSkipped)
{
    const auto start = nested (4);
    ASSERT_TRUE (start.getChildFile ("presets.xml").createDirectory().wasOk());
    ASSERT_TRUE (start.getChildFile ("Resources/presets.xml").createDirectory().wasOk());
    const auto file = writePresets (root.getChildFile ("d1/Resources/presets.xml"));

    EXPECT_EQ (PresetsFile::locate (start), file);
}

// An installed program is started from any folder: after the working folder
// come the program's own folder and the install's data folder. Paths are
// relative to a fake root: the program lives in usr/bin, the user works in
// home/user. A trailing "/" makes a folder in place of the file.
TEST_F (PresetsSearch, AfterTheWorkingFolderComeTheProgramsPlaces)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> present;
        const char* expected;  // nullptr: none found
    };

    const std::vector<Case> cases {
        { "the working folder wins over the program's",
          { "home/user/presets.xml", "usr/bin/presets.xml", "usr/share/vantorel/presets.xml" }, "home/user/presets.xml" },
        { "a Resources folder above the working folder wins too",
          { "home/Resources/presets.xml", "usr/bin/presets.xml" }, "home/Resources/presets.xml" },
        { "beside the program, before its Resources and the data folder",
          { "usr/bin/presets.xml", "usr/bin/Resources/presets.xml", "usr/share/vantorel/presets.xml" }, "usr/bin/presets.xml" },
        { "the program's Resources before the data folder",
          { "usr/bin/Resources/presets.xml", "usr/share/vantorel/presets.xml" }, "usr/bin/Resources/presets.xml" },
        { "the installed data folder",
          { "usr/share/vantorel/presets.xml", "usr/share/vantorel/Resources/presets.xml" }, "usr/share/vantorel/presets.xml" },
        { "the data folder's Resources, as older installs keep it",
          { "usr/share/vantorel/Resources/presets.xml" }, "usr/share/vantorel/Resources/presets.xml" },
        { "folders named like the file are passed over",
          { "usr/bin/presets.xml/", "usr/bin/Resources/presets.xml/", "usr/share/vantorel/presets.xml" }, "usr/share/vantorel/presets.xml" },
        { "other data folders are not searched",
          { "usr/share/presets.xml", "usr/share/vantorel-data/presets.xml", "usr/local/share/vantorel/presets.xml" }, nullptr },
        { "nothing anywhere", {}, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto fakeRoot = root.getChildFile (juce::String (&c - cases.data()));

        for (auto* path : c.present)
        {
            const juce::String relative (path);

            if (relative.endsWith ("/"))
                ASSERT_TRUE (fakeRoot.getChildFile (relative.dropLastCharacters (1)).createDirectory().wasOk());
            else
                writePresets (fakeRoot.getChildFile (relative));
        }

        const auto work = fakeRoot.getChildFile ("home/user");
        const auto program = fakeRoot.getChildFile ("usr/bin");
        ASSERT_TRUE (work.createDirectory().wasOk());
        ASSERT_TRUE (program.createDirectory().wasOk());

        const auto expected = c.expected != nullptr ? fakeRoot.getChildFile (c.expected) : juce::File();
        EXPECT_EQ (PresetsFile::locate (work, program), expected);

        PresetsFile presets;
        EXPECT_EQ (presets.load (work, program), c.expected != nullptr ? PresetsFile::Status::loaded : PresetsFile::Status::missing);
        EXPECT_EQ (presets.getFile(), expected);
    }
}

TEST_F (PresetsSearch, WithoutAProgramFolderOnlyTheWorkingFolderCounts)
{
    // The data folder is found relative to the program, never to the working folder.
    const auto work = nested (2);
    const auto data = writePresets (root.getChildFile ("d1/share/vantorel/presets.xml"));

    EXPECT_EQ (PresetsFile::locate (work), juce::File());
    EXPECT_EQ (PresetsFile::locate (work, juce::File()), juce::File());
    EXPECT_TRUE (PresetsFile::programPlaces (juce::File()).isEmpty());
    EXPECT_EQ (PresetsFile::locate (work, work), data);
}

TEST_F (PresetsSearch, EntriesInIdOrderWhateverTheFileOrder)
{
    const auto start = nested (1);
    writePresets (start.getChildFile ("presets.xml"),
                  "<p ID=\"2\" name=\"two\"/>\n<p ID=\"3\" name=\"three\"/>\n<p ID=\"1\" name=\"one\"/>");

    PresetsFile presets;
    ASSERT_EQ (presets.load (start), PresetsFile::Status::loaded);
    EXPECT_EQ (presets.getPlaceholderText(), "select preset");

    const auto entries = presets.getEntries();
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0].id, 1);
    EXPECT_EQ (entries[0].name, "one");
    EXPECT_EQ (entries[1].name, "two");
    EXPECT_EQ (entries[2].name, "three");
}

TEST_F (PresetsSearch, MalformedFilesDoNotStopAnything)
{
    const auto start = nested (1);
    const auto file = start.getChildFile ("presets.xml");
    PresetsFile presets;

    for (auto* text : { "", "<presets><p ID=\"1\"", "not xml at all", "<?xml version=\"1.0\"?>", "<presets><p ID=\"1\" name=\"x></presets>" })
    {
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_EQ (presets.load (start), PresetsFile::Status::unreadable) << text;
        EXPECT_TRUE (presets.fileExists());
        EXPECT_TRUE (presets.getEntries().empty());
        EXPECT_EQ (presets.getPlaceholderText(), "presets.xml file cannot be read");

        ConfigValues v;
        v.rollOscAddress = "/mine";
        const auto before = v;
        EXPECT_FALSE (presets.applyTo (1, v));
        EXPECT_EQ (v, before);
    }
}

TEST_F (PresetsSearch, FilesJucesParserCannotTakeAreUnreadable)
{
    // Each would crash, overrun or hang juce::XmlDocument (logic/config/XmlCheck.h).
    const std::string cases[] = {
        presetXml ("<p ID=\"1\" name=\"caf\xe9\"/>"),
        presetXml ("<p ID=\"1\" name=\"one\"/>") + std::string ("\xff"),
        presetXml ("<p ID=\"1\" name=\"&#x41\"/>") + std::string ("&#x"),
        presetXml ("<p ID=\"1\" name=\"one\">&<P>&#x;</p>"),
        presetXml ("<p ID=\"1\" name=\"one\"><?x?>text</p>"),
        std::string ("<!DOCTYPE presets [<!ENTITY one \"1\">]>") + presetXml ("<p ID=\"&one;\" name=\"one\"/>"),
    };

    const auto start = nested (1);
    const auto file = start.getChildFile ("presets.xml");
    PresetsFile presets;

    for (const auto& bytes : cases)
    {
        SCOPED_TRACE (bytes);
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        EXPECT_EQ (presets.load (start), PresetsFile::Status::unreadable);
        EXPECT_TRUE (presets.getEntries().empty());
        EXPECT_EQ (presets.getPlaceholderText(), "presets.xml file cannot be read");
    }

    // Byte order marks and Windows line ends are no reason.
    const auto text = juce::String::fromUTF8 (presetXml ("\n<p ID=\"1\" name=\"caf\xc3\xa9\"/>\n")).replace ("\n", "\r\n");
    const std::pair<const char*, bool> encodings[] = { { "\xef\xbb\xbf", false }, { "", false }, { "\xff\xfe", true } };

    for (const auto& [bom, utf16] : encodings)
    {
        SCOPED_TRACE (juce::String (utf16 ? "UTF-16, " : "UTF-8, ") + juce::String ((int) std::strlen (bom)) + " bytes of mark");
        juce::MemoryOutputStream bytes;
        bytes.write (bom, std::strlen (bom));

        if (utf16)
            for (auto* unit = text.toUTF16().getAddress(); *unit != 0; ++unit)
                bytes.writeShort ((short) *unit);
        else
            bytes << text;

        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));
        ASSERT_EQ (presets.load (start), PresetsFile::Status::loaded);
        ASSERT_EQ (presets.getEntries().size(), 1u);
        EXPECT_EQ (presets.getEntries()[0].name, juce::String::fromUTF8 ("caf\xc3\xa9"));
    }
}

TEST_F (PresetsSearch, ReadAgainOnlyWhenTheFileChangesOnDisk)
{
    const auto start = nested (1);
    const auto resources = start.getChildFile ("Resources/presets.xml");
    PresetsFile presets;

    // Each step changes the disk (or not), then asks: read again, and what is offered.
    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool reloads;
        std::vector<int> ids;
        PresetsFile::Status status;
    };

    const Step steps[] = {
        { "no file yet", [] {}, false, {}, PresetsFile::Status::missing },
        { "a file appears", [&] { writePresets (resources); }, true, { 1 }, PresetsFile::Status::loaded },
        { "nothing changed", [] {}, false, { 1 }, PresetsFile::Status::loaded },
        { "a preset comes back", [&] { writePresets (resources, "<p ID=\"1\" name=\"one\"/><p ID=\"3\" name=\"three\"/>"); },
          true, { 1, 3 }, PresetsFile::Status::loaded },
        { "a broken edit", [&] { resources.replaceWithText ("<presets><p ID=\"1\""); }, true, {}, PresetsFile::Status::unreadable },
        { "mended", [&] { writePresets (resources, "<p ID=\"2\" name=\"two\"/>"); }, true, { 2 }, PresetsFile::Status::loaded },
        { "one nearer the working folder comes first",
          [&] { writePresets (start.getChildFile ("presets.xml"), "<p ID=\"5\" name=\"five\"/>"); },
          true, { 5 }, PresetsFile::Status::loaded },
        { "all gone", [&] { start.getChildFile ("presets.xml").deleteFile(); resources.deleteFile(); },
          true, {}, PresetsFile::Status::missing },
    };

    presets.load (start);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        EXPECT_EQ (presets.reloadIfChanged (start), step.reloads);
        EXPECT_EQ (idsOf (presets.getEntries()), step.ids);
        EXPECT_EQ (presets.getStatus(), step.status);
        EXPECT_FALSE (presets.reloadIfChanged (start));
    }
}

TEST_F (PresetsSearch, ReloadWhenDueLooksAtMostOnceAnIntervalAndTheFirstCallLooks)
{
    const auto start = nested (1);
    const auto file = start.getChildFile ("presets.xml");
    PresetsFile presets;
    presets.load (start);

    // A change within the interval waits for the interval's end, whatever the ticks.
    writePresets (file);
    EXPECT_TRUE (presets.reloadWhenDue (1000.0, start));
    writePresets (file, "<p ID=\"1\" name=\"one\"/><p ID=\"2\" name=\"two\"/>");
    EXPECT_FALSE (presets.reloadWhenDue (1000.0 + PresetsFile::recheckIntervalMs - 1, start));
    EXPECT_EQ (idsOf (presets.getEntries()), (std::vector<int> { 1 }));
    EXPECT_TRUE (presets.reloadWhenDue (1000.0 + PresetsFile::recheckIntervalMs, start));
    EXPECT_EQ (idsOf (presets.getEntries()), (std::vector<int> { 1, 2 }));
}

TEST (PresetsEntries, UsableIdsOnlyFirstOfATwin)
{
    PresetsFile presets;
    const auto file = juce::File::createTempFile (".xml");
    ASSERT_TRUE (file.replaceWithText (presetXml (
        "text between presets"
        "<p ID=\"3\" name=\"three\"/>"
        "<p ID=\"01\" name=\"leading zero\"/>"
        "<p ID=\" 2\" name=\"space\"/>"
        "<p ID=\"-4\" name=\"negative\"/>"
        "<p ID=\"abc\" name=\"word\"/>"
        "<p name=\"no id\"/>"
        "<p ID=\"3\" name=\"three again\"/>"
        "<p ID=\"7\"/>"
        "<p ID=\"1\" name=\"one\"/>")));

    ASSERT_EQ (presets.loadFile (file), PresetsFile::Status::loaded);
    file.deleteFile();

    const auto entries = presets.getEntries();
    EXPECT_EQ (idsOf (entries), (std::vector<int> { 1, 3, 7 }));
    EXPECT_EQ (entries[1].name, "three");
    EXPECT_EQ (entries[2].name, "Preset 7");

    EXPECT_NE (presets.findPreset (3), nullptr);
    EXPECT_EQ (presets.findPreset (2), nullptr);
    EXPECT_EQ (presets.findPreset (0), nullptr);
}

TEST (PresetsApply, SwitchesAlwaysTextsOnlyWhenGiven)
{
    PresetsFile presets;
    const auto file = juce::File::createTempFile (".xml");
    ASSERT_TRUE (file.replaceWithText (presetXml (
        "<p ID=\"1\" name=\"partial\" quatsOscActive=\" yes\" rollOscActive=\"True\" pitchOscActive=\"0\""
        "   yawOscActive=\"no\" quatsOscAddress=\"/q\" rollOscAddress=\"\" yprOrderCB=\"4\""
        "   rollOscMin=\"-1\" portNumber=\"9000\" ipAddress=\"10.9.9.9\" portListCB=\"5\""
        "   inputSource=\"osc\" serialPortName=\"COM9\"/>"
        "<p ID=\"2\" name=\"bad order\" yprOrderCB=\"x\"/>")));
    ASSERT_EQ (presets.loadFile (file), PresetsFile::Status::loaded);
    file.deleteFile();

    ConfigValues v;
    v.combinedOscActive = true;
    v.rollOscAddress = "/myRoll";
    v.rollOscMax = "5";
    v.quatsKey = "qW, qX, qY, qZ";
    v.ipAddress = "127.0.0.1";
    v.portChoice = 2;
    v.inputSource = "serial";
    v.serialPortName = "COM3";

    ASSERT_TRUE (presets.applyTo (1, v));

    EXPECT_TRUE (v.quatsOscActive);
    EXPECT_TRUE (v.rollOscActive);
    EXPECT_FALSE (v.pitchOscActive);
    EXPECT_FALSE (v.yawOscActive);
    EXPECT_FALSE (v.combinedOscActive);          // absent: switched off
    EXPECT_EQ (v.quatsOscAddress, "/q");
    EXPECT_EQ (v.rollOscAddress, "/myRoll"); // empty attribute: kept
    EXPECT_EQ (v.rollOscMax, "5");           // absent: kept
    EXPECT_EQ (v.rollOscMin, "-1");
    EXPECT_EQ (v.quatsKey, "qW, qX, qY, qZ");
    EXPECT_EQ (v.combinedOrder, CombinedOrder::yrp);
    EXPECT_EQ (v.portNumber, "9000");
    EXPECT_EQ (v.ipAddress, "127.0.0.1");    // never taken from a preset
    EXPECT_EQ (v.portChoice, 2);
    EXPECT_EQ (v.inputSource, "serial");     // the input is the user's, not the preset's
    EXPECT_EQ (v.serialPortName, "COM3");

    ASSERT_TRUE (presets.applyTo (2, v));
    EXPECT_EQ (v.combinedOrder, (CombinedOrder) 0);             // no leading number: nothing selected

    const auto before = v;
    EXPECT_FALSE (presets.applyTo (9, v));   // no such preset: nothing changes
    EXPECT_EQ (v, before);
}
