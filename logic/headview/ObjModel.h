#pragma once

#include <juce_core/juce_core.h>

#include "logic/headview/ObjLoader.h"

/** A Wavefront OBJ model: its shapes in file order, each with de-duplicated
    vertices, triangle indices and a material. Knows nothing of OpenGL; any thread
    may use an instance that no other thread touches.
*/
class ObjModel
{
public:
    ObjModel() = default;

    /** Replaces the shapes with those of the OBJ text. Never fails: malformed numbers
        read as 0 and unknown statements are skipped. Any thread.
    */
    juce::Result loadFromText (const juce::String& text);

    /** Same, straight from bytes (e.g. an embedded block), without a copy. Any thread. */
    juce::Result loadFromText (std::string_view text);

    /** Reads the material library fileName beside originFile into knownMaterials.
        Fails with "Cannot open file: " + fileName, leaving the list alone, when there
        is no such file; text loaded with no originFile has no folder to look in.
        Any thread.
    */
    juce::Result parseMaterialLibrary (std::vector<ObjMaterial>& knownMaterials,
                                       const juce::String& fileName) const;

    /** The shapes, in file order. */
    std::vector<ObjShape> shapes;

    /** The file the text came from, where "mtllib" libraries are looked for;
        empty for text passed in directly.
    */
    juce::File originFile;

private:
    JUCE_LEAK_DETECTOR (ObjModel)
};
