#include "logic/config/PresetsFile.h"
#include "logic/config/SettingsStore.h"
#include "fuzz/ConfigChecks.h"

#include <unistd.h>

namespace
{
    using fuzz::check;

    // PresetsFile reads only from a file, so each input goes through one of this
    // process's own, in memory where the system offers a tmpfs.
    const juce::File& scratchFile()
    {
        static const juce::File file = []
        {
            const juce::File shm ("/dev/shm");
            const auto folder = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
            return folder.getChildFile ("vantorel-presets-fuzz-" + juce::String ((int) getpid()) + ".xml");
        }();

        static const struct Remover
        {
            ~Remover()   { scratchFile().deleteFile(); }
        } remover;

        return file;
    }

    // Control values that differ from every default, so that a preset that
    // leaves a text alone shows.
    ConfigValues userValues()
    {
        juce::StringPairArray stored (false);
        stored.set ("portListCB", "2");
        stored.set ("quatsOscActive", "1");
        stored.set ("quatsOscAddress", "/user/quat");
        stored.set ("quatsKey", "qX, qW, qZ, qY");
        stored.set ("rollOscActive", "1");
        stored.set ("pitchOscActive", "1");
        stored.set ("yawOscActive", "1");
        stored.set ("rpyOscActive", "1");
        stored.set ("rollOscAddress", "/user/roll");
        stored.set ("pitchOscAddress", "/user/pitch");
        stored.set ("yawOscAddress", "/user/yaw");
        stored.set ("rpyOscAddress", "/user/rpy");
        stored.set ("rollOscMin", "-1");
        stored.set ("pitchOscMin", "-2");
        stored.set ("yawOscMin", "-3");
        stored.set ("rollOscMax", "1");
        stored.set ("pitchOscMax", "2");
        stored.set ("yawOscMax", "3");
        stored.set ("yprOrderCB", "5");
        stored.set ("ipAddress", "10.0.0.9");
        stored.set ("portNumber", "7777");
        stored.set (SettingsStore::markerKey, "1");
        return SettingsStore::fromProperties (stored);
    }

    // A preset sets its five switches always, and any other value only where it
    // has a non-empty attribute, to what the attribute says; it never sets the
    // host or the serial port. (Whether a setting added later takes presets at
    // all is the table's business: such a value may also stay as it was.)
    void checkPresetApplied (const juce::XmlElement& preset, const ConfigValues& before, const ConfigValues& after)
    {
        const auto was = SettingsStore::toProperties (before);
        const auto now = SettingsStore::toProperties (after);

        for (auto& key : was.getAllKeys())
        {
            const auto attribute = preset.getStringAttribute (key);

            if (key.endsWith ("OscActive"))
                check (now[key] == (preset.getBoolAttribute (key) ? "1" : "0"), "a preset sets every switch");
            else if (key == "ipAddress" || key == "portListCB" || key == SettingsStore::markerKey)
                check (now[key] == was[key], "a preset leaves the host and the serial port alone");
            else if (attribute.isEmpty())
                check (now[key] == was[key], "a preset leaves a value alone where it says nothing");
            else if (key == "yprOrderCB")
                check (now[key] == was[key] || now[key] == juce::String (attribute.getIntValue()), "a preset sets the combined order it gives");
            else
                check (now[key] == was[key] || now[key] == attribute, "a preset sets a text as written");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Not File::replaceWithData, which deletes the file for no bytes: an empty
    // presets.xml is a file that cannot be read, not a missing one.
    const auto& file = scratchFile();

    {
        juce::FileOutputStream out (file);
        check (out.openedOk() && out.setPosition (0) && out.truncate().wasOk() && out.write (data, size),
               "the scratch file is written");
    }

    PresetsFile presets;
    const auto status = presets.loadFile (file);
    check ((status == PresetsFile::Status::loaded) == (presets.getRoot() != nullptr), "loaded exactly when parsed");
    check (status != PresetsFile::Status::missing, "an existing file is never missing");

    const auto entries = presets.getEntries();
    int previousId = 0;
    int unlistedId = 1;

    for (auto& entry : entries)
    {
        check (entry.id > previousId, "entries in ascending order of distinct positive IDs");
        check (entry.name.isNotEmpty(), "every entry has a name to show");

        if (entry.id == unlistedId)
            ++unlistedId;

        previousId = entry.id;
    }

    const ConfigValues starts[] = { ConfigValues(), userValues() };

    for (auto& start : starts)
    {
        auto unchanged = start;
        check (! presets.applyTo (unlistedId, unchanged) && ! presets.applyTo (0, unchanged) && ! presets.applyTo (-1, unchanged),
               "no preset for an ID not listed");
        check (SettingsStore::toProperties (unchanged) == SettingsStore::toProperties (start), "an ID not listed changes nothing");

        // MainComponent::applyPreset, for each entry the box offers.
        for (auto& entry : entries)
        {
            auto values = start;
            check (presets.applyTo (entry.id, values), "every listed preset applies");

            const auto* preset = presets.findPreset (entry.id);
            check (preset != nullptr, "every listed preset is found");
            checkPresetApplied (*preset, start, values);

            fuzz::checkApplication (values);
        }
    }

    return 0;
}
