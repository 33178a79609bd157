#include "logic/config/PresetsFile.h"
#include "logic/config/XmlCheck.h"

#include <algorithm>
#include <type_traits>

juce::Array<juce::File> PresetsFile::programPlaces (const juce::File& programFolder)
{
    return programPlacesNamed ("presets.xml", programFolder);
}

juce::Array<juce::File> PresetsFile::programPlacesNamed (const juce::String& fileName, const juce::File& programFolder)
{
    if (programFolder == juce::File())
        return {};

    // A program started from a shell or a file manager has any working folder;
    // its own folder (an unpacked zip, a build) and the install's data folder
    // (bin/../share/vantorel) do not move.
    const auto dataFolder = programFolder.getParentDirectory().getChildFile ("share").getChildFile ("vantorel");

    return { programFolder.getChildFile (fileName),
             programFolder.getChildFile ("Resources").getChildFile (fileName),
             dataFolder.getChildFile (fileName),
             dataFolder.getChildFile ("Resources").getChildFile (fileName) };
}

juce::File PresetsFile::locate (const juce::File& startFolder, const juce::File& programFolder)
{
    return locateNamed ("presets.xml", startFolder, programFolder);
}

juce::File PresetsFile::locateNamed (const juce::String& fileName, const juce::File& startFolder, const juce::File& programFolder)
{
    if (auto found = locateFromWorkingFolder (fileName, startFolder); found != juce::File())
        return found;

    for (const auto& candidate : programPlacesNamed (fileName, programFolder))
        if (candidate.existsAsFile())
            return candidate;

    return {};
}

juce::File PresetsFile::locateFromWorkingFolder (const juce::String& fileName, const juce::File& startFolder)
{
    const auto here = startFolder.getChildFile (fileName);

    if (here.existsAsFile())
        return here;

    auto dir = startFolder;

    for (int level = 0; level <= maxLevelsUp; ++level)
    {
        const auto candidate = dir.getChildFile ("Resources").getChildFile (fileName);

        if (candidate.existsAsFile())
            return candidate;

        dir = dir.getParentDirectory();
    }

    return {};
}

PresetsFile::Status PresetsFile::load (const juce::File& startFolder, const juce::File& programFolder)
{
    const auto found = locate (startFolder, programFolder);

    if (found == juce::File())
    {
        root.reset();
        file = juce::File();
        stamp = {};
        status = Status::missing;
        return status;
    }

    return loadFile (found);
}

PresetsFile::Stamp PresetsFile::stampOf (const juce::File& fileOnDisk)
{
    if (! fileOnDisk.existsAsFile())
        return {};

    return { true, fileOnDisk.getSize(), fileOnDisk.getLastModificationTime().toMilliseconds() };
}

bool PresetsFile::reloadIfChanged (const juce::File& startFolder, const juce::File& programFolder)
{
    const auto found = locate (startFolder, programFolder);

    if (found == file && stampOf (found) == stamp)
        return false;

    load (startFolder, programFolder);
    return true;
}

bool PresetsFile::reloadWhenDue (double nowMs, const juce::File& startFolder, const juce::File& programFolder)
{
    if (lastRecheckMs.has_value() && nowMs - *lastRecheckMs < (double) recheckIntervalMs)
        return false;

    lastRecheckMs = nowMs;
    return reloadIfChanged (startFolder, programFolder);
}

PresetsFile::Status PresetsFile::loadFile (const juce::File& fileToRead)
{
    file = fileToRead;
    // Taken before reading, so a write that lands during the read shows as a change.
    stamp = stampOf (fileToRead);
    root = XmlCheck::parseFile (fileToRead);

    if (root != nullptr)
        status = Status::loaded;
    else
        status = fileToRead.existsAsFile() ? Status::unreadable : Status::missing;

    return status;
}

juce::String PresetsFile::getPlaceholderText() const
{
    switch (status)
    {
        case Status::loaded:      return selectText;
        case Status::unreadable:  return unreadableText;
        case Status::missing:     break;
    }

    return missingText;
}

bool PresetsFile::isCanonicalId (const juce::String& text, int& id)
{
    // IDs are matched as text against the decimal form of the number, so "01",
    // " 1" or "+1" name no preset.
    id = text.getIntValue();
    return id > 0 && juce::String (id) == text;
}

std::vector<PresetsFile::Entry> PresetsFile::getEntries() const
{
    std::vector<Entry> entries;

    if (root == nullptr)
        return entries;

    for (auto* preset : root->getChildIterator())
    {
        int id = 0;

        if (preset->isTextElement() || ! isCanonicalId (preset->getStringAttribute ("ID"), id))
            continue;

        const auto alreadyListed = std::any_of (entries.begin(), entries.end(),
                                                [id] (const Entry& e) { return e.id == id; });
        if (alreadyListed)
            continue;

        auto name = preset->getStringAttribute ("name");

        // A combo box drops items without text; keep the preset reachable.
        if (name.isEmpty())
            name = "Preset " + juce::String (id);

        entries.push_back ({ id, name });
    }

    std::stable_sort (entries.begin(), entries.end(),
                      [] (const Entry& a, const Entry& b) { return a.id < b.id; });
    return entries;
}

const juce::XmlElement* PresetsFile::findPreset (int id) const
{
    if (root == nullptr || id <= 0)
        return nullptr;

    return root->getChildByAttribute ("ID", juce::String (id));
}

bool PresetsFile::applyTo (int id, ConfigValues& values) const
{
    if (auto* preset = findPreset (id))
    {
        applyPresetElement (*preset, values);
        return true;
    }

    return false;
}

void PresetsFile::applyFirstStart (ConfigValues& values) const
{
    values.forEachField ([] (const FieldSpec& field, auto& value)
    {
        if (field.firstStart != nullptr)
            FieldText::read (field.firstStart, value);
    });

    applyTo (firstStartPreset, values);
}

ConfigValues PresetsFile::firstStartValues() const
{
    ConfigValues values;
    applyFirstStart (values);
    return values;
}

void PresetsFile::applyPresetElement (const juce::XmlElement& preset, ConfigValues& values)
{
    values.forEachField ([&preset] (const FieldSpec& field, auto& value)
    {
        const auto text = preset.getStringAttribute (field.key);

        // Presets never name the host or the serial port, and keep the user's value
        // wherever they say nothing; but one that leaves a message out switches it off.
        if (field.presets == PresetUse::never || (field.presets == PresetUse::whenGiven && text.isEmpty()))
            return;

        if constexpr (std::is_same_v<std::decay_t<decltype (value)>, bool>)
            value = preset.getBoolAttribute (field.key);
        else
            FieldText::read (text, value);
    });
}
