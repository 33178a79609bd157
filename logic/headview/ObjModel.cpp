/*
 * Loads OBJ text into shapes through ObjLoader and serves its "mtllib" lines from files beside
 * originFile, which must therefore be set before loadFromText is called.
 */
#include "logic/headview/ObjModel.h"

juce::Result ObjModel::loadFromText (const juce::String& text)
{
    return loadFromText (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

juce::Result ObjModel::loadFromText (std::string_view text)
{
    // parseObjLines appends, so shapes of an earlier load would otherwise stay in front of the new
    // ones.
    shapes.clear();

    // A library that cannot be read only makes its "mtllib" line ineffective.
    ObjLoader::parseObjLines (text, shapes, [this] (std::string_view fileName, std::vector<ObjMaterial>& known)
    {
        return parseMaterialLibrary (known, juce::String::fromUTF8 (fileName.data(), (int) fileName.size()))
                   .wasOk();
    });

    return juce::Result::ok();
}

juce::Result ObjModel::parseMaterialLibrary (std::vector<ObjMaterial>& knownMaterials,
                                             const juce::String& fileName) const
{
    const auto failure = juce::Result::fail ("Cannot open file: " + fileName);

    if (originFile == juce::File() || fileName.isEmpty())
        return failure;

    const auto file = originFile.getSiblingFile (fileName);

    if (! file.existsAsFile())
        return failure;

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return failure;

    // Reached only once the bytes are in memory, since parseMaterialText empties the list before
    // it reads anything.
    ObjLoader::parseMaterialText (std::string_view (static_cast<const char*> (data.getData()), data.getSize()),
                                  knownMaterials);
    return juce::Result::ok();
}
