#include "logic/headview/ObjLoader.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    void check (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "broken: %s\n", what);
            std::abort();
        }
    }
}

// Any text must parse without a crash, and what comes out must be safe to hand to
// the GPU: whole triangles whose indices all name a vertex of their own shape.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);

    // Every "mtllib" reads the same input again as a material library.
    std::vector<ObjShape> shapes;
    ObjLoader::parseObjLines (text, shapes, [text] (std::string_view, std::vector<ObjMaterial>& known)
    {
        ObjLoader::parseMaterialText (text, known);
        return true;
    });

    for (const auto& shape : shapes)
    {
        const auto& mesh = shape.mesh;
        check (mesh.indices.size() % 3 == 0, "whole triangles");
        check (mesh.normals.size() <= mesh.positions.size(), "normals parallel to positions");
        check (mesh.texCoords.size() <= mesh.positions.size(), "texture coordinates parallel to positions");

        for (auto index : mesh.indices)
            check (index < mesh.positions.size(), "index inside the vertex array");

        check (ObjLoader::buildVertexList (mesh, 0xff008000).size() == mesh.positions.size(), "one vertex per position");
    }

    return 0;
}
