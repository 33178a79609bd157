#pragma once

#include <juce_core/juce_core.h>

/**
    Where the program's data files (presets.xml, and the other files kept beside
    it) are looked for first. The files themselves are found from this folder as
    PresetsFile::locate finds presets.xml: in it, in "Resources" folders there and
    above, then where the program is.

    Everything here is a plain function: [any thread].
*/
namespace DataFilePlaces
{
    /** The folder a search for the data files starts in: the folder of the settings
        file given on the command line when there is one, else the working folder.
        A bridge a service manager starts (in "/", one instance per settings file)
        so finds the files kept beside its own settings, whatever folder it was
        started in; without a settings file given it searches as the window does.
    */
    juce::File searchStart (const juce::File& settingsFileGiven, const juce::File& workingFolder);

    /** The settings file a command line names with --settings FILE or
        --settings=FILE, read as BridgeArguments reads it (a value never starts with
        "--"), taken from the working folder when relative; juce::File() when it
        names none. Only for finding the data files before the arguments are
        parsed (a preset is named by its name in presets.xml); the parse itself
        decides whether the command line is good.
    */
    juce::File settingsFileIn (const juce::StringArray& arguments, const juce::File& workingFolder);
}
