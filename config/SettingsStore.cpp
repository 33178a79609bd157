#include "config/SettingsStore.h"

namespace SettingsStore
{
namespace
{
    juce::String storedText (const juce::StringPairArray& stored, const juce::String& key)
    {
        // The file's key names are case-sensitive, whatever the array's own setting.
        const auto index = stored.getAllKeys().indexOf (key, false);
        return index >= 0 ? stored.getAllValues()[index] : juce::String();
    }
}

const juce::StringArray& keys()
{
    static const juce::StringArray k = []
    {
        juce::StringArray names;

        for (auto* field : ConfigFields::all)
            names.add (field->key);

        names.add (markerKey);
        return names;
    }();

    return k;
}

juce::StringPairArray toProperties (const ConfigValues& values)
{
    juce::StringPairArray p (false);

    values.forEachField ([&p] (const FieldSpec& field, const auto& value)
    {
        p.set (field.key, FieldText::write (value));
    });

    p.set (markerKey, "1");
    return p;
}

bool shouldRestore (const juce::StringPairArray& stored)
{
    return storedText (stored, markerKey).getIntValue() != 0;
}

ConfigValues fromProperties (const juce::StringPairArray& stored)
{
    // A missing key reads as empty text: nothing selected, off, an empty field.
    ConfigValues values;

    values.forEachField ([&stored] (const FieldSpec& field, auto& value)
    {
        FieldText::read (storedText (stored, field.key), value);
    });

    return values;
}

juce::File executableFolder()
{
   #if JUCE_LINUX
    // JUCE names the running program as it was started (dladdr gives argv[0]
    // for the executable itself), so one found through PATH would seem to live
    // in the working folder. The kernel knows where it is.
    const juce::File self ("/proc/self/exe");

    if (self.isSymbolicLink())
        return self.getLinkedTarget().getParentDirectory();
   #endif

    return juce::File::getSpecialLocation (juce::File::currentApplicationFile).getParentDirectory();
}

juce::File userFallbackFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile (fallbackFolderName);
}

bool canWriteSettingsIn (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    const auto file = fileIn (folder);

    if (file.exists() && ! (file.existsAsFile() && file.hasWriteAccess()))
        return false;

    // Permission bits alone say nothing for root or on a read-only mount, so a
    // real file is created and removed again.
    auto probe = folder.getNonexistentChildFile (".vantorel-write-probe", ".tmp", false);

    if (! probe.create().wasOk())
        return false;

    probe.deleteFile();
    return true;
}

juce::File chooseFolder (const juce::File& preferred,
                         const juce::File& fallback,
                         const std::function<bool (const juce::File&)>& canWrite)
{
    return canWrite (preferred) ? preferred : fallback;
}

juce::File defaultFolder()
{
    return chooseFolder (executableFolder(), userFallbackFolder());
}

juce::File fileIn (const juce::File& folder)
{
    return folder.getChildFile (fileName);
}
}
