#pragma once

#include "ui/SettingsStore.h"

#include <juce_data_structures/juce_data_structures.h>

/** The storage parameters of the settings file in a given folder: XML, saved 3000 ms
    after the last change, named "VantorelSettings.conf". An absolute folderName
    makes the framework use the folder as it is. [message thread]
*/
inline juce::PropertiesFile::Options settingsFileOptions (const juce::File& folder)
{
    juce::PropertiesFile::Options options;
    options.applicationName = SettingsStore::applicationName;
    options.filenameSuffix = SettingsStore::filenameSuffix;
    options.folderName = folder.getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = SettingsStore::millisecondsBeforeSaving;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}
