#pragma once

#include <juce_core/juce_core.h>

/**
    The state of every configuration control of the main window, exactly as the
    user sees it: texts as typed, the two combo boxes as selected item IDs.

    Each member bears the name of its control and of its settings key, so the
    settings file, the presets file and the window all speak of the same thing.
    The window reads it from its controls, hands it to the plain functions of
    EngineSettings, SettingsStore and PresetsFile, and writes it back without
    notifications.
*/
struct ConfigValues
{
    /** Selected serial port item ID (1, 2, 3 ... in list order), 0 when none. */
    int portListCB = 0;

    bool quatsOscActive = false;
    bool rollOscActive = false;
    bool pitchOscActive = false;
    bool yawOscActive = false;
    bool rpyOscActive = false;

    juce::String quatsOscAddress;
    juce::String quatsKey;
    juce::String rollOscAddress;
    juce::String pitchOscAddress;
    juce::String yawOscAddress;
    juce::String rpyOscAddress;

    juce::String rollOscMin;
    juce::String pitchOscMin;
    juce::String yawOscMin;
    juce::String rollOscMax;
    juce::String pitchOscMax;
    juce::String yawOscMax;

    /** Selected item ID of the combined message's order (1 to 6), 0 when none. */
    int yprOrderCB = 1;

    juce::String ipAddress;
    juce::String portNumber;

    bool operator== (const ConfigValues& other) const
    {
        return portListCB == other.portListCB
            && quatsOscActive == other.quatsOscActive
            && rollOscActive == other.rollOscActive
            && pitchOscActive == other.pitchOscActive
            && yawOscActive == other.yawOscActive
            && rpyOscActive == other.rpyOscActive
            && quatsOscAddress == other.quatsOscAddress
            && quatsKey == other.quatsKey
            && rollOscAddress == other.rollOscAddress
            && pitchOscAddress == other.pitchOscAddress
            && yawOscAddress == other.yawOscAddress
            && rpyOscAddress == other.rpyOscAddress
            && rollOscMin == other.rollOscMin
            && pitchOscMin == other.pitchOscMin
            && yawOscMin == other.yawOscMin
            && rollOscMax == other.rollOscMax
            && pitchOscMax == other.pitchOscMax
            && yawOscMax == other.yawOscMax
            && yprOrderCB == other.yprOrderCB
            && ipAddress == other.ipAddress
            && portNumber == other.portNumber;
    }

    bool operator!= (const ConfigValues& other) const   { return ! operator== (other); }
};
