#include "logic/config/EngineSettings.h"
#include "logic/config/TrackersFile.h"
#include "support/FreshFolder.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
const char* goodEntries =
    "<tracker app='Phone' address='/phone/*/quaternion' quaternion='x, y, z, w' port='3333' documented='its source'/>"
    "<tracker app='Headphones' address='/orientation' angles='yaw, pitch, roll' unit='degrees'/>";
}

class TrackersFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = TestSupport::createFreshFolder ("vantorel-trackers");
        ASSERT_TRUE (folder.isDirectory());
    }

    void TearDown() override   { folder.deleteRecursively(); }

    juce::File write (const juce::String& text)
    {
        const auto file = folder.getChildFile ("trackers.xml");
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    std::vector<std::string> appsOf (const TrackersFile& f)
    {
        std::vector<std::string> apps;

        for (const auto& form : f.getForms()->entries())
            apps.push_back (form.app);

        return apps;
    }

    juce::File folder;
};

TEST_F (TrackersFileTest, EachBadEntryIsSaidAndSkippedTheOthersStillRead)
{
    struct Case
    {
        const char* entry;
        const char* saying;
    };

    const Case bad[] = {
        { "<tracker address='/a' quaternion='x, y, z, w'/>", "has no app name" },
        { "<tracker app='A' quaternion='x, y, z, w'/>", "has no address pattern" },
        { "<tracker app='A' address='a' quaternion='x, y, z, w'/>", "address \"a\" does not begin with \"/\"" },
        { "<tracker app='A' address='/a/[b' quaternion='x, y, z, w'/>", "not closed by \"]\"" },
        { "<tracker app='A' address='/a'/>", "gives neither quaternion" },
        { "<tracker app='A' address='/a' quaternion='x, y, z, w' angles='yaw, pitch, roll'/>", "gives both" },
        { "<tracker app='A' address='/a' quaternion='x, y, z'/>", "quaternion \"x, y, z\"" },
        { "<tracker app='A' address='/a' quaternion='x, x, z, w'/>", "quaternion \"x, x, z, w\"" },
        { "<tracker app='A' address='/a' angles='yaw, yaw, roll'/>", "name yaw twice" },
        { "<tracker app='A' address='/a' angles='yaw, pitch, bank'/>", "\"bank\" is not yaw, pitch or roll" },
        { "<tracker app='A' address='/a' angles='yaw, pitch'/>", "are not three names" },
        { "<tracker app='A' address='/a' angles='yaw, pitch, roll' unit='grad'/>", "unit \"grad\" is neither" },
        { "<tracker app='A' address='/a' quaternion='x, y, z, w' extraArguments='-1'/>", "extraArguments \"-1\"" },
        { "<tracker app='A' address='/a' quaternion='x, y, z, w' extraArguments='17'/>", "extraArguments \"17\"" },
        { "<tracker app='A' address='/a' quaternion='x, y, z, w' port='70000'/>", "port \"70000\" is not a UDP port" },
        { "<tracker app='A' address='/a' quaternion='x, y, z, w' worldAxes='x, y, -z'/>", "worldAxes \"x, y, -z\" is a mirror" },
        { "<tracker app='A' address='/a' quaternion='x, y, z, w' bodyAxes='x, y'/>", "bodyAxes \"x, y\" is not three axes" },
        { "<phone app='A' address='/a' quaternion='x, y, z, w'/>", "is <phone>, not <tracker>" },
    };

    for (const auto& c : bad)
    {
        TrackersFile file;
        ASSERT_EQ (file.loadFile (write (juce::String ("<trackers>") + goodEntries + c.entry + goodEntries + "</trackers>")),
                   TrackersFile::Status::loaded) << c.entry;
        EXPECT_EQ (appsOf (file), (std::vector<std::string> { "Phone", "Headphones", "Phone", "Headphones" })) << c.entry;
        ASSERT_EQ (file.getProblems().size(), 1) << c.entry << ": " << file.getProblems().joinIntoString ("\n");
        EXPECT_TRUE (file.getProblems()[0].startsWith ("trackers.xml entry 3")) << file.getProblems()[0];
        EXPECT_TRUE (file.getProblems()[0].contains (c.saying)) << file.getProblems()[0];
        EXPECT_TRUE (file.getProblems()[0].endsWith (": skipped")) << file.getProblems()[0];
    }

    TrackersFile good;
    good.loadFile (write (juce::String ("<trackers>") + goodEntries + "</trackers>"));
    EXPECT_TRUE (good.getProblems().isEmpty()) << good.getProblems().joinIntoString ("\n");
    const auto& phone = (*good.getForms())[0];
    EXPECT_EQ (phone.usualPort, 3333);
    EXPECT_EQ (phone.documented, "its source");
    EXPECT_TRUE (good.describe().endsWith ("the forms of Phone, Headphones")) << good.describe();
}

TEST_F (TrackersFileTest, AMissingOrUnreadableFileIsSaidInWordsAndReadsNoForm)
{
    TrackersFile file;
    EXPECT_EQ (file.load (folder), TrackersFile::Status::missing);
    EXPECT_EQ (file.getProblems(), juce::StringArray ("trackers.xml is missing: only /bridge/... and opentrack are read"));
    EXPECT_EQ (file.getForms()->size(), 0u);

    struct Case
    {
        juce::MemoryBlock bytes;
        const char* saying;
    };

    const auto block = [] (const std::string& s) { return juce::MemoryBlock (s.data(), s.size()); };
    const Case unreadable[] = {
        { block ("<trackers><tracker app='A' address='/a' quaternion='x, y, z, w'/>"), "(" },
        { block ("<trackers app='\xff'/>"), "(not UTF-8)" },
        { block ("<presets/>"), "(its outer element is <presets>, not <trackers>)" },
        { block ("not xml at all"), "(" },
        { block (""), "(empty)" },
    };

    for (const auto& c : unreadable)
    {
        const auto f = folder.getChildFile ("trackers.xml");

        // A good table first: an unreadable file leaves none of it.
        file.loadFile (write (juce::String ("<trackers>") + goodEntries + "</trackers>"));
        ASSERT_EQ (file.getForms()->size(), 2u);
        {
            // Not File::replaceWithData, which deletes the file for no bytes.
            juce::FileOutputStream out (f);
            ASSERT_TRUE (out.openedOk() && out.setPosition (0) && out.truncate().wasOk()
                         && out.write (c.bytes.getData(), c.bytes.getSize()));
        }

        EXPECT_EQ (file.loadFile (f), TrackersFile::Status::unreadable) << c.saying;
        EXPECT_EQ (file.getForms()->size(), 0u);
        ASSERT_EQ (file.getProblems().size(), 1);
        EXPECT_TRUE (file.getProblems()[0].startsWith ("trackers.xml at " + f.getFullPathName() + " cannot be read ("))
            << file.getProblems()[0];
        EXPECT_TRUE (file.getProblems()[0].contains (c.saying)) << file.getProblems()[0];
        EXPECT_TRUE (file.getProblems()[0].endsWith ("): only /bridge/... and opentrack are read")) << file.getProblems()[0];
    }
}

TEST_F (TrackersFileTest, IsFoundBesidePresetsAndReadAgainWhenItChanges)
{
    const auto resources = folder.getChildFile ("Resources");
    ASSERT_TRUE (resources.createDirectory().wasOk());
    const auto start = folder.getChildFile ("a").getChildFile ("b");
    ASSERT_TRUE (start.createDirectory().wasOk());
    const auto f = resources.getChildFile ("trackers.xml");
    ASSERT_TRUE (f.replaceWithText (juce::String ("<trackers>") + goodEntries + "</trackers>"));

    TrackersFile file;
    EXPECT_EQ (file.load (start), TrackersFile::Status::loaded);
    EXPECT_EQ (file.getFile(), f);
    EXPECT_FALSE (file.reloadIfChanged (start)) << "unchanged";

    ASSERT_TRUE (f.replaceWithText ("<trackers><tracker app='Only' address='/o' angles='yaw, pitch, roll'/></trackers>"));
    EXPECT_TRUE (file.reloadIfChanged (start));
    EXPECT_EQ (appsOf (file), (std::vector<std::string> { "Only" }));

    ASSERT_TRUE (f.deleteFile());
    EXPECT_TRUE (file.reloadIfChanged (start));
    EXPECT_EQ (file.getStatus(), TrackersFile::Status::missing);
    EXPECT_EQ (file.getForms()->size(), 0u);

    // At most once a second when due, the first call looking.
    ASSERT_TRUE (f.replaceWithText (juce::String ("<trackers>") + goodEntries + "</trackers>"));
    EXPECT_TRUE (file.reloadWhenDue (10000.0, start));
    ASSERT_TRUE (f.deleteFile());
    EXPECT_FALSE (file.reloadWhenDue (10500.0, start));
    EXPECT_TRUE (file.reloadWhenDue (11000.0, start));
}

TEST (ShippedTrackers, EveryEntryReadsAndNamesItsPortAndSource)
{
    TrackersFile file;
    ASSERT_EQ (file.loadFile (juce::File (VANTOREL_SOURCE_DIR).getChildFile ("resources/Resources/trackers.xml")),
               TrackersFile::Status::loaded);
    EXPECT_TRUE (file.getProblems().isEmpty()) << file.getProblems().joinIntoString ("\n");

    std::map<std::string, int> ports;

    for (const auto& form : file.getForms()->entries())
    {
        EXPECT_FALSE (form.documented.empty()) << form.app;
        ports[form.app] = form.usualPort;
    }

    EXPECT_EQ (ports, (std::map<std::string, int> { { "ZIG SIM", 3333 }, { "Sensors2OSC", 9000 }, { "M1-AirPodOSC", 9901 } }));

    const auto& forms = *file.getForms();
    const auto appAt = [&forms] (const char* address)
    {
        const auto i = forms.find (address);
        return i < 0 ? std::string ("none") : forms[(size_t) i].app;
    };

    EXPECT_EQ (appAt ("/ZIGSIM/Q7ZK2M9XWB41TD0E/quaternion"), "ZIG SIM");
    EXPECT_EQ (appAt ("/Q7ZK2M9XWB41TD0E/quaternion"), "ZIG SIM");
    EXPECT_EQ (appAt ("/Q7ZK2M9XWB41TD0E/deviceinfo"), "none");
    EXPECT_EQ (appAt ("/rotationvector"), "Sensors2OSC");
    EXPECT_EQ (appAt ("/rotationvector/"), "Sensors2OSC");
    EXPECT_EQ (appAt ("/gamerotationvector/"), "Sensors2OSC");
    EXPECT_EQ (appAt ("/accelerometer/"), "none");
    EXPECT_EQ (appAt ("/orientation"), "M1-AirPodOSC");
    EXPECT_EQ (appAt ("/bridge/quat"), "none");
}

//==============================================================================
// The user's own form in the settings: each field's description checks it as an
// entry of the file is read, so the Options field and the bridge's flag refuse what
// the file would skip, and say the same why.
TEST (CustomTrackerSettings, EachFieldsCheckTakesWhatAnEntryTakesAndSaysWhyNot)
{
    struct Case
    {
        const FieldSpec& field;
        const char* value;
        const char* saying;   // empty: taken
    };

    const Case cases[] = {
        { ConfigFields::customTrackerAddress, "", "" },
        { ConfigFields::customTrackerAddress, "/head/quaternion", "" },
        { ConfigFields::customTrackerAddress, "/phone/*/q", "" },
        { ConfigFields::customTrackerAddress, "/{a,b}/q", "" },
        { ConfigFields::customTrackerAddress, "head/q", "does not begin with \"/\"" },
        { ConfigFields::customTrackerAddress, "/a/[b", "not closed by \"]\"" },
        { ConfigFields::customTrackerArguments, "", "" },
        { ConfigFields::customTrackerArguments, "x, y, z, w", "" },
        { ConfigFields::customTrackerArguments, "qW, -qY, qX, qZ", "" },
        { ConfigFields::customTrackerArguments, "yaw, pitch, roll", "" },
        { ConfigFields::customTrackerArguments, "roll, -pitch, YAW", "" },
        { ConfigFields::customTrackerArguments, "x, y, z", "quaternion \"x, y, z\"" },
        { ConfigFields::customTrackerArguments, "x, x, z, w", "quaternion \"x, x, z, w\"" },
        { ConfigFields::customTrackerArguments, "yaw, yaw, roll", "name yaw twice" },
        { ConfigFields::customTrackerArguments, "yaw, pitch", "are not three names" },
        { ConfigFields::customTrackerArguments, "yaw, tilt, roll", "\"tilt\" is not yaw, pitch or roll" },
        { ConfigFields::customTrackerWorldAxes, "", "" },
        { ConfigFields::customTrackerWorldAxes, "y, -x, z", "" },
        { ConfigFields::customTrackerWorldAxes, "y, x, z", "is a mirror" },
        { ConfigFields::customTrackerWorldAxes, "x, y", "is not three axes" },
        { ConfigFields::customTrackerBodyAxes, "-x, -y, z", "" },
        { ConfigFields::customTrackerBodyAxes, "x, x, z", "does not name each of x, y and z once" },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.field.check, nullptr) << c.field.key;
        const auto problem = c.field.check (c.value);

        if (juce::String (c.saying).isEmpty())
            EXPECT_TRUE (problem.isEmpty()) << c.field.key << " \"" << c.value << "\": " << problem;
        else
            EXPECT_TRUE (problem.contains (c.saying)) << c.field.key << " \"" << c.value << "\": \"" << problem
                                                       << "\", not saying " << c.saying;
    }
}

TEST (CustomTrackerSettings, TheEngineGetsTheFormNamedCustomOnlyWhenEveryFieldReads)
{
    ConfigValues values;
    EXPECT_FALSE (EngineSettings::toEngineValues (values).customTrackerForm.has_value()) << "no address: no own form";

    values.customTrackerAddress = " /head/*/angles ";
    values.customTrackerArguments = "roll, -yaw, pitch";
    values.customTrackerUnit = TrackerAngleUnit::radians;
    values.customTrackerBodyAxes = "y, -x, z";
    const auto form = EngineSettings::toEngineValues (values).customTrackerForm;
    ASSERT_TRUE (form.has_value());
    EXPECT_EQ (form->app, "custom");
    EXPECT_EQ (form->pattern, "/head/*/angles");
    EXPECT_EQ (form->arguments, TrackerForm::Arguments::angles);
    EXPECT_EQ (form->angle[1], 0);
    EXPECT_EQ (form->angleSign[1], -1);
    EXPECT_NEAR (form->toDegrees, 180.0 / juce::MathConstants<double>::pi, 1.0e-12);
    EXPECT_NEAR (std::abs (form->body.w), std::sqrt (0.5), 1.0e-9) << "a quarter turn about z";

    // A field that does not read leaves no own form rather than half of one.
    values.customTrackerWorldAxes = "y, x, z";
    EXPECT_FALSE (EngineSettings::toEngineValues (values).customTrackerForm.has_value());
}
