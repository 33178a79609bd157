#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** A pseudo-terminal for tests: the program opens its device side like a
    serial port while the test writes the tracker's bytes into the other end. */
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();

    bool isOpen() const { return controller >= 0 && device >= 0; }

    /** The device side's path, e.g. /dev/pts/3. */
    std::string devicePath() const { return path; }

    /** Writes all bytes into the tracker's end, waiting while the terminal's
        buffer is full (up to 10 s). */
    bool write (const void* data, std::size_t size);
    bool write (const std::string& text) { return write (text.data(), text.size()); }

    /** Hangs up the tracker's end, as an unplugged device would. */
    void closeController();

private:
    int controller = -1;
    int device = -1;
    std::string path;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PseudoTerminal)
};

/** True when another open file description holds the device's exclusive lock (the
    serial layer's, on the port it opened), or when the device cannot be opened. */
bool isLockedByAnother (const std::string& path);

/** A fresh folder under the temporary directory, removed with everything in it. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    std::string path() const { return folder.getFullPathName().toStdString(); }

    /** Makes folder/name a symbolic link to target. */
    bool link (const std::string& name, const std::string& target) const;

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemporaryFolder)
};
