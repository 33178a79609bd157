#pragma once

#include "logic/headview/CornerMap.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

/*  The Wavefront OBJ / MTL reader behind ObjModel. It uses the standard library
    only (no JUCE, no OpenGL), so that it runs on any thread and its fuzz target
    builds on its own in seconds. Every function runs on the calling thread and
    shares no state.
*/

/** The corners of one face, in the order written. */
using ObjFace = std::vector<FaceCorner>;

/** Parallel vertex arrays (entry i of normals and texCoords belongs to positions[i]
    when it exists) and triangle indices, three per triangle.
*/
struct ObjMesh
{
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals;
    std::vector<std::array<float, 2>> texCoords;
    std::vector<std::uint32_t> indices;
};

/** Orders strings without regard to ASCII case (material parameter keys). */
struct CaseInsensitiveLess
{
    bool operator() (const std::string& a, const std::string& b) const noexcept;
};

/** A material as an MTL library describes it; the values are those of a new one. */
struct ObjMaterial
{
    std::string name;
    std::array<float, 3> ambient {}, diffuse {}, specular {}, transmittance {}, emission {};
    float shininess = 1.0f;
    float refractiveIndex = 0.0f;
    std::string ambientMap, diffuseMap, specularMap, shininessMap;
    std::map<std::string, std::string, CaseInsensitiveLess> parameters;
};

/** One named group of faces with its own de-duplicated vertices. */
struct ObjShape
{
    std::string name;
    ObjMesh mesh;
    ObjMaterial material;
};

/** The interleaved vertex the head view uploads: 12 floats, 48 bytes, no gaps. */
struct MeshVertex
{
    float position[3];
    float normal[3];
    float colour[4];
    float texCoord[2];
};

static_assert (sizeof (MeshVertex) == 48, "the GPU layout expects 48-byte vertices");

/** The faces of one group, stored flat: face i has the corners from ends[i - 1]
    (0 for the first) up to ends[i]. One allocation for all faces keeps parsing fast.
*/
struct FaceGroup
{
    std::vector<FaceCorner> corners;
    std::vector<std::size_t> ends;

    bool empty() const noexcept { return ends.empty(); }
    void clear() noexcept { corners.clear(); ends.clear(); }
};

/** Reads the material library fileName into knownMaterials; returns false (and leaves
    the list alone) when the library cannot be opened.
*/
using MaterialLibraryReader = std::function<bool (std::string_view fileName,
                                                  std::vector<ObjMaterial>& knownMaterials)>;

namespace ObjLoader
{
    /** If the line (after leading blanks) starts with keyword followed by whitespace or
        its end, moves cursor past both and returns true; otherwise leaves it alone.
    */
    bool matchKeyword (std::string_view& cursor, std::string_view keyword) noexcept;

    /** Parses the rest of an "f" line and appends its corners to corners. */
    void parseFace (std::string_view text, std::vector<FaceCorner>& corners);

    /** The corners of the rest of an "f" line. */
    ObjFace parseFace (std::string_view text);

    /** Index of the corner in target, appending its position, normal and texture
        coordinate from source the first time the whole triple is seen. The position
        index must be valid; an absent normal or texture coordinate leaves a gap that
        is filled with the defaults of buildVertexList if a later vertex has one.
    */
    std::uint32_t getCornerIndex (const FaceCorner& corner, ObjMesh& target,
                                  const ObjMesh& source, CornerMap& cornerMap);

    /** Fan-triangulates the faces into a new shape (nothing when faces is empty).
        Triangles with a corner whose position does not exist are left out, so every
        index points into the shape's own vertex arrays.
    */
    void buildShape (std::vector<ObjShape>& shapes, const ObjMesh& source,
                     const FaceGroup& faces, const ObjMaterial& material,
                     const std::string& name);

    /** Parses OBJ text (lines ending in LF, CR LF or CR) and appends its shapes.
        readLibrary is called for each "mtllib"; it may be empty.
    */
    void parseObjLines (std::string_view text, std::vector<ObjShape>& shapes,
                        const MaterialLibraryReader& readLibrary);

    /** Replaces knownMaterials with the materials of MTL text. */
    void parseMaterialText (std::string_view text, std::vector<ObjMaterial>& knownMaterials);

    /** The interleaved vertices of a mesh: positions and normals scaled by 0.2, the
        colour (0xAARRGGBB) in every vertex, defaults for missing normals (0.5, 0.5, 0.5
        before scaling) and texture coordinates (0.5, 0.5).
    */
    std::vector<MeshVertex> buildVertexList (const ObjMesh& mesh, std::uint32_t argb);
}
