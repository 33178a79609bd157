/*
 * Runs a set of configuration values through the program's own store, repair and derive steps and
 * aborts through check() as soon as a rule fails. One path writes the values to pairs and reads
 * them back. The other repairs a copy, keeps its pairs as the reference, and compares what the
 * engine would be handed against them. Neither path changes the caller's values, so the two can
 * run in either order.
 */
#pragma once

#include "logic/config/EngineSettings.h"
#include "logic/config/SettingsStore.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>

/*  Checks on what the settings and presets readers hand on. The configuration's
    members are seen only through SettingsStore::toProperties (the settings file's
    keys), so these checks hold whatever shape ConfigValues takes inside.
*/
namespace fuzz
{
    inline const juce::StringArray& addressKeys()
    {
        static const juce::StringArray keys { "quatsOscAddress", "rollOscAddress", "pitchOscAddress",
                                              "yawOscAddress", "rpyOscAddress" };
        return keys;
    }

    /* NaN differs even from itself, so a plain == would report a break when both sides read the
       same text as NaN. */
    inline bool sameNumber (float a, float b)
    {
        return a == b || (std::isnan (a) && std::isnan (b));
    }

    /** Writing the values to the settings file's pairs and reading them back
        gives the same values. */
    inline void checkStoredRoundTrip (const ConfigValues& values)
    {
        const auto stored = SettingsStore::toProperties (values);
        check (SettingsStore::shouldRestore (stored), "written settings are used at the next start");
        /* Compares pairs with pairs, so a member that toProperties leaves out would go unnoticed
           here. */
        check (SettingsStore::toProperties (SettingsStore::fromProperties (stored)) == stored,
               "settings read back as they were written");
    }

    /** What applyConfiguration does with the values, at start-up and after a
        preset: repair the texts, then derive what the engine is handed. */
    inline void checkApplication (ConfigValues values)
    {
        /* Must come first: the values are repaired in place, and both the reference pairs and the
           engine's values below are taken from the result. */
        EngineSettings::repairTexts (values);
        const auto repaired = SettingsStore::toProperties (values);

        for (auto& key : addressKeys())
            check (repaired[key].startsWithChar ('/'), "a repaired address starts with a slash");

        check (repaired["quatsKey"].isNotEmpty(), "a repaired key is not empty");

        /* Repairs a copy and tests both the returned flag and the pairs, so a repair that changes
           a text but reports nothing is caught too. */
        auto again = values;
        check (! EngineSettings::repairTexts (again), "a repaired configuration needs no second repair");
        check (SettingsStore::toProperties (again) == repaired, "a second repair changes nothing");

        const auto engine = EngineSettings::toEngineValues (values);

        if (engine.quatKeyValid)
        {
            /* The sizes are settled before the loop indexes 0 to 3. */
            check (engine.quatOrder.size() == 4 && engine.quatSigns.size() == 4, "a valid key hands over four components and signs");

            for (int k = 0; k < 4; ++k)
            {
                check (engine.quatOrder[k] >= 0 && engine.quatOrder[k] <= 3, "each component is w, x, y or z");
                check (engine.quatSigns[k] == 1 || engine.quatSigns[k] == -1, "each sign is +1 or -1");
            }
        }
        else
        {
            check (engine.quatOrder.isEmpty() && engine.quatSigns.isEmpty(), "a bad key hands over no layout");
        }

        /* All six orders of the three letters; an empty order passes as well. */
        const juce::StringArray orderCodes { "rpy", "ypr", "pry", "yrp", "ryp", "pyr" };
        check (engine.combinedOrder.isEmpty() || orderCodes.contains (engine.combinedOrder), "the combined order is one the engine knows");
        check (engine.portIndex >= -1, "a port index or none");

        check (engine.quatAddress == repaired["quatsOscAddress"]
                   && engine.roll.address == repaired["rollOscAddress"]
                   && engine.pitch.address == repaired["pitchOscAddress"]
                   && engine.yaw.address == repaired["yawOscAddress"]
                   && engine.combinedAddress == repaired["rpyOscAddress"],
               "the engine gets the repaired addresses");

        check (sameNumber (engine.roll.min, EngineSettings::readLeadingNumber (repaired["rollOscMin"]))
                   && sameNumber (engine.yaw.max, EngineSettings::readLeadingNumber (repaired["yawOscMax"])),
               "range bounds are read as numbers");
        /* The expected number comes from readInteger itself, so this tests that the port is handed
           on unchanged, not how its text is parsed. */
        check (engine.port == EngineSettings::readInteger (repaired["portNumber"]), "the port is read as an integer");
        check (engine.host == repaired["ipAddress"], "the host as typed");
    }
}
