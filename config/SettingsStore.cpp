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

    int storedInt (const juce::StringPairArray& stored, const juce::String& key)
    {
        return storedText (stored, key).getIntValue();
    }

    bool storedBool (const juce::StringPairArray& stored, const juce::String& key)
    {
        return storedInt (stored, key) != 0;
    }

    juce::String boolText (bool b)
    {
        return b ? "1" : "0";
    }
}

const juce::StringArray& keys()
{
    static const juce::StringArray k {
        "portListCB",
        "quatsOscActive", "quatsOscAddress", "quatsKey",
        "rollOscActive", "pitchOscActive", "yawOscActive", "rpyOscActive",
        "rollOscAddress", "pitchOscAddress", "yawOscAddress", "rpyOscAddress",
        "rollOscMin", "pitchOscMin", "yawOscMin",
        "rollOscMax", "pitchOscMax", "yawOscMax",
        "yprOrderCB", "ipAddress", "portNumber",
        markerKey
    };

    return k;
}

juce::StringPairArray toProperties (const ConfigValues& v)
{
    juce::StringPairArray p (false);

    p.set ("portListCB",      juce::String (v.portListCB));
    p.set ("quatsOscActive",  boolText (v.quatsOscActive));
    p.set ("quatsOscAddress", v.quatsOscAddress);
    p.set ("quatsKey",        v.quatsKey);
    p.set ("rollOscActive",   boolText (v.rollOscActive));
    p.set ("pitchOscActive",  boolText (v.pitchOscActive));
    p.set ("yawOscActive",    boolText (v.yawOscActive));
    p.set ("rpyOscActive",    boolText (v.rpyOscActive));
    p.set ("rollOscAddress",  v.rollOscAddress);
    p.set ("pitchOscAddress", v.pitchOscAddress);
    p.set ("yawOscAddress",   v.yawOscAddress);
    p.set ("rpyOscAddress",   v.rpyOscAddress);
    p.set ("rollOscMin",      v.rollOscMin);
    p.set ("pitchOscMin",     v.pitchOscMin);
    p.set ("yawOscMin",       v.yawOscMin);
    p.set ("rollOscMax",      v.rollOscMax);
    p.set ("pitchOscMax",     v.pitchOscMax);
    p.set ("yawOscMax",       v.yawOscMax);
    p.set ("yprOrderCB",      juce::String (v.yprOrderCB));
    p.set ("ipAddress",       v.ipAddress);
    p.set ("portNumber",      v.portNumber);
    p.set (markerKey,         "1");

    jassert (p.getAllKeys() == keys());
    return p;
}

bool shouldRestore (const juce::StringPairArray& stored)
{
    return storedBool (stored, markerKey);
}

ConfigValues fromProperties (const juce::StringPairArray& s)
{
    ConfigValues v;

    v.portListCB      = storedInt  (s, "portListCB");
    v.quatsOscActive  = storedBool (s, "quatsOscActive");
    v.quatsOscAddress = storedText (s, "quatsOscAddress");
    v.quatsKey        = storedText (s, "quatsKey");
    v.rollOscActive   = storedBool (s, "rollOscActive");
    v.pitchOscActive  = storedBool (s, "pitchOscActive");
    v.yawOscActive    = storedBool (s, "yawOscActive");
    v.rpyOscActive    = storedBool (s, "rpyOscActive");
    v.rollOscAddress  = storedText (s, "rollOscAddress");
    v.pitchOscAddress = storedText (s, "pitchOscAddress");
    v.yawOscAddress   = storedText (s, "yawOscAddress");
    v.rpyOscAddress   = storedText (s, "rpyOscAddress");
    v.rollOscMin      = storedText (s, "rollOscMin");
    v.pitchOscMin     = storedText (s, "pitchOscMin");
    v.yawOscMin       = storedText (s, "yawOscMin");
    v.rollOscMax      = storedText (s, "rollOscMax");
    v.pitchOscMax     = storedText (s, "pitchOscMax");
    v.yawOscMax       = storedText (s, "yawOscMax");
    v.yprOrderCB      = storedInt  (s, "yprOrderCB");
    v.ipAddress       = storedText (s, "ipAddress");
    v.portNumber      = storedText (s, "portNumber");

    return v;
}

juce::File executableFolder()
{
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
