/*
 * Turns OBJ text into shapes that each own their vertices, and MTL text into a list of materials.
 * parseObjLines walks the lines once, gathering vertex data for the whole file and faces for the
 * current group. A "g" or "o" line, or the end of the text, closes the group: buildShape cuts its
 * faces into triangles and getCornerIndex copies the vertices they use. Indices are checked only
 * then, so a face may precede its vertices within a group. buildVertexList interleaves such a
 * mesh.
 */
#include "logic/headview/ObjLoader.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{
    constexpr bool isBlank (char c) noexcept
    {
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    std::string_view skipBlanks (std::string_view s) noexcept
    {
        std::size_t i = 0;

        while (i < s.size() && isBlank (s[i]))
            ++i;

        return s.substr (i);
    }

    std::string_view trim (std::string_view s) noexcept
    {
        s = skipBlanks (s);

        while (! s.empty() && isBlank (s.back()))
            s.remove_suffix (1);

        return s;
    }

    /** Calls fn for each line; lines end at LF, CR LF or a lone CR. */
    template <typename Fn>
    void forEachLine (std::string_view text, Fn&& fn)
    {
        const auto* p = text.data();
        const auto* end = p + text.size();

        while (p < end)
        {
            const auto* lineEnd = p;

            while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
                ++lineEnd;

            fn (std::string_view (p, (std::size_t) (lineEnd - p)));

            // Takes CR LF as one break; otherwise its LF would count as a further, empty line.
            // Text that ends in a break gives no empty last line, because p then equals end.
            if (lineEnd < end && *lineEnd == '\r' && lineEnd + 1 < end && lineEnd[1] == '\n')
                ++lineEnd;

            p = lineEnd + 1;
        }
    }

    // Setting bit 0x20 lowers an ASCII letter ('N', 0x4E, becomes 'n', 0x6E), so word must be
    // given in lower case.
    bool startsWithNoCase (std::string_view s, std::string_view word) noexcept
    {
        if (s.size() < word.size())
            return false;

        for (std::size_t i = 0; i < word.size(); ++i)
            if ((s[i] | 0x20) != word[i])
                return false;

        return true;
    }

    /** Reads one decimal number after blanks, independent of the C locale; a missing
        or malformed number reads as 0 and leaves the cursor where the number would be.
    */
    float readFloat (std::string_view& cursor) noexcept
    {
        auto s = skipBlanks (cursor);
        // The blanks are skipped for good, but a sign is taken off s alone: on text that is no
        // number the cursor stays put, so the reads after it give 0 too. "1 x 3" reads as 1, 0, 0.
        cursor = s;

        bool negative = false;

        if (! s.empty() && (s.front() == '-' || s.front() == '+'))
        {
            negative = s.front() == '-';
            s.remove_prefix (1);
        }

        if (startsWithNoCase (s, "nan"))
        {
            cursor = s.substr (3);
            return std::numeric_limits<float>::quiet_NaN();
        }

        if (startsWithNoCase (s, "inf"))
        {
            cursor = s.substr (3);
            return negative ? -std::numeric_limits<float>::infinity()
                            : std::numeric_limits<float>::infinity();
        }

        // from_chars would accept a second sign; a number needs a digit or a point here.
        if (s.empty() || ! ((s.front() >= '0' && s.front() <= '9') || s.front() == '.'))
            return 0.0f;

        double value = 0.0;
        const auto [end, error] = std::from_chars (s.data(), s.data() + s.size(), value);

        if (end == s.data())
            return 0.0f;

        cursor = s.substr ((std::size_t) (end - s.data()));

        // A number beyond double's range, such as 1e999, leaves value untouched by from_chars and
        // reads as 0, though its characters are consumed. 1e39 fits a double but not a float and
        // becomes infinity below.
        if (error != std::errc() || ! std::isfinite (value))
            return 0.0f;

        // Narrowing a double beyond float's range is undefined; saturate to infinity.
        constexpr auto largest = (double) std::numeric_limits<float>::max();

        if (value > largest)
            value = std::numeric_limits<double>::infinity();
        else if (value < -largest)
            value = -std::numeric_limits<double>::infinity();

        return (float) (negative ? -value : value);
    }

    template <std::size_t N>
    std::array<float, N> readFloats (std::string_view cursor) noexcept
    {
        std::array<float, N> values {};

        for (auto& v : values)
            v = readFloat (cursor);

        return values;
    }

    /** C atoi rules (blanks, optional sign, digits; 0 if none) minus one, saturated to
        int so that absurd indices stay out of range instead of overflowing.
    */
    int readIndex (std::string_view text) noexcept
    {
        std::size_t i = 0;

        while (i < text.size() && isBlank (text[i]))
            ++i;

        bool negative = false;

        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            negative = text[i++] == '-';

        long long value = 0;
        // Digits stop adding once value reaches INT_MAX + 2, the least that still exceeds int
        // after the minus one. So value never passes 21474836489, and further digits are merely
        // skipped.
        constexpr long long limit = (long long) std::numeric_limits<int>::max() + 2;

        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (value < limit)
                value = value * 10 + (text[i] - '0');

        // OBJ counts from 1, so "3" becomes 2. No digits and "0" become -1 and "-1" becomes -2,
        // which isInRange rejects like any absent index.
        value = (negative ? -value : value) - 1;

        if (value > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();

        if (value < std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();

        return (int) value;
    }

    /** A corner's index token ends at the first '/', space or tab. */
    std::size_t tokenEnd (std::string_view text, std::size_t from) noexcept
    {
        while (from < text.size() && text[from] != '/' && text[from] != ' ' && text[from] != '\t')
            ++from;

        return from;
    }

    template <typename List>
    bool isInRange (int index, const List& list) noexcept
    {
        return index >= 0 && (std::size_t) index < list.size();
    }

    std::string_view firstWord (std::string_view s) noexcept
    {
        std::size_t end = 0;

        while (end < s.size() && s[end] != ' ' && s[end] != '\t')
            ++end;

        return s.substr (0, end);
    }
}

// Folds ASCII letters only, whatever the locale. Comparing as unsigned char puts bytes from 0x80
// up after ASCII whether or not char is signed. "Ab" and "aB" are equal, so a map holds them as
// one key.
bool CaseInsensitiveLess::operator() (const std::string& a, const std::string& b) const noexcept
{
    const auto lower = [] (char c)
    {
        return (c >= 'A' && c <= 'Z') ? (char) (c + ('a' - 'A')) : c;
    };

    const auto n = std::min (a.size(), b.size());

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto ca = (unsigned char) lower (a[i]);
        const auto cb = (unsigned char) lower (b[i]);

        if (ca != cb)
            return ca < cb;
    }

    return a.size() < b.size();
}

namespace ObjLoader
{
    bool matchKeyword (std::string_view& cursor, std::string_view keyword) noexcept
    {
        auto s = skipBlanks (cursor);

        if (s.substr (0, keyword.size()) != keyword)
            return false;

        s.remove_prefix (keyword.size());

        // Without this test "v" would also match "vn" and "vt" lines. As it stands callers can try
        // keywords in any order, and a miss leaves cursor ready for the next try.
        if (! s.empty() && ! isBlank (s.front()))
            return false;

        cursor = skipBlanks (s);
        return true;
    }

    void parseFace (std::string_view text, std::vector<FaceCorner>& corners)
    {
        std::size_t p = 0;
        const auto n = text.size();

        while (p < n)
        {
            while (p < n && isBlank (text[p]))
                ++p;

            // Trailing blanks end the face; they are not another corner.
            if (p == n)
                break;

            FaceCorner corner;
            corner.positionIndex = readIndex (text.substr (p));
            p = tokenEnd (text, p);

            // text[p++] steps over the separator even when it is a blank, which ends the corner.
            // "7//3" takes the double slash branch and gives position 6 and normal 2, with the
            // texture coordinate left at -1; "7/2" gives 6 and 1.
            if (p < n && text[p++] == '/')
            {
                if (p < n && text[p] == '/')
                {
                    ++p;
                    corner.normalIndex = readIndex (text.substr (p));
                    p = tokenEnd (text, p);
                }
                else
                {
                    corner.texCoordIndex = readIndex (text.substr (p));
                    p = tokenEnd (text, p);

                    if (p < n && text[p++] == '/')
                    {
                        corner.normalIndex = readIndex (text.substr (p));
                        p = tokenEnd (text, p);
                    }
                }
            }

            corners.push_back (corner);
        }
    }

    ObjFace parseFace (std::string_view text)
    {
        ObjFace face;
        parseFace (text, face);
        return face;
    }

    std::uint32_t getCornerIndex (const FaceCorner& corner, ObjMesh& target,
                                  const ObjMesh& source, CornerMap& cornerMap)
    {
        // The size before push_back is the index the new vertex will get. This holds only while
        // cornerMap and target stay paired, both starting out empty.
        const auto [index, isNew] = cornerMap.findOrInsert (corner, (std::uint32_t) target.positions.size());

        if (! isNew)
            return index;

        target.positions.push_back (source.positions[(std::size_t) corner.positionIndex]);

        // Keep the arrays parallel: a vertex without a normal or texture coordinate
        // followed by one with gets the defaults buildVertexList would give it.
        if (isInRange (corner.normalIndex, source.normals))
        {
            // The list is never longer than index, so resize only adds. If vertices 0 and 1 have
            // no normal and vertex 2 has one, two defaults go in and the real one lands at 2.
            target.normals.resize (index, { 0.5f, 0.5f, 0.5f });
            target.normals.push_back (source.normals[(std::size_t) corner.normalIndex]);
        }

        if (isInRange (corner.texCoordIndex, source.texCoords))
        {
            target.texCoords.resize (index, { 0.5f, 0.5f });
            target.texCoords.push_back (source.texCoords[(std::size_t) corner.texCoordIndex]);
        }

        return index;
    }

    void buildShape (std::vector<ObjShape>& shapes, const ObjMesh& source,
                     const FaceGroup& faces, const ObjMaterial& material,
                     const std::string& name)
    {
        if (faces.empty())
            return;

        ObjShape shape { name, {}, material };
        auto& mesh = shape.mesh;

        // Counts the triangles first to reserve indices in one go: five corners give three. The
        // sizes are unsigned, so without the test one corner minus two would wrap to a huge count.
        std::size_t triangles = 0, start = 0;

        for (auto end : faces.ends)
        {
            triangles += end - start > 2 ? end - start - 2 : 0;
            start = end;
        }

        mesh.indices.reserve (3 * triangles);

        // Each shape has a map of its own, so shapes never share vertices.
        CornerMap cornerMap (faces.corners.size());
        // Tested for each triangle, not each face: in a quad whose second corner is bad, 0-1-2 is
        // dropped and 0-2-3 stays. A bad first corner drops the whole face, as every triangle uses
        // it.
        const auto hasPosition = [&] (const FaceCorner& c) { return isInRange (c.positionIndex, source.positions); };

        start = 0;

        for (auto end : faces.ends)
        {
            const auto* face = faces.corners.data() + start;
            const auto size = end - start;
            start = end;

            // Fan around the first corner; fewer than three corners add nothing.
            for (std::size_t k = 2; k < size; ++k)
            {
                const auto& a = face[0];
                const auto& b = face[k - 1];
                const auto& c = face[k];

                // A corner with no position would give an index past the vertex arrays.
                if (! (hasPosition (a) && hasPosition (b) && hasPosition (c)))
                    continue;

                mesh.indices.push_back (getCornerIndex (a, mesh, source, cornerMap));
                mesh.indices.push_back (getCornerIndex (b, mesh, source, cornerMap));
                mesh.indices.push_back (getCornerIndex (c, mesh, source, cornerMap));
            }
        }

        shapes.push_back (std::move (shape));
    }

    void parseObjLines (std::string_view text, std::vector<ObjShape>& shapes,
                        const MaterialLibraryReader& readLibrary)
    {
        // Never cleared between groups, since OBJ numbers vertices through the whole file and a
        // later group may use earlier ones.
        ObjMesh source;
        FaceGroup faces;
        std::vector<ObjMaterial> knownMaterials;
        // A copy, not a pointer into knownMaterials: a later "mtllib" may replace that list, and
        // the chosen material must outlive it. It also carries over to following groups until
        // another "usemtl" matches.
        ObjMaterial currentMaterial;
        std::string currentName;

        forEachLine (text, [&] (std::string_view line)
        {
            auto rest = line;

            if (ObjLoader::matchKeyword (rest, "v"))
                source.positions.push_back (readFloats<3> (rest));
            else if (ObjLoader::matchKeyword (rest, "vn"))
                source.normals.push_back (readFloats<3> (rest));
            else if (ObjLoader::matchKeyword (rest, "vt"))
                source.texCoords.push_back (readFloats<2> (rest));
            else if (ObjLoader::matchKeyword (rest, "f"))
            {
                parseFace (rest, faces.corners);
                faces.ends.push_back (faces.corners.size());
            }
            else if (ObjLoader::matchKeyword (rest, "usemtl"))
            {
                const auto name = trim (rest);

                // Searches from the back so that the last of several materials with one name wins.
                // An unknown name leaves the material as it was.
                for (auto it = knownMaterials.rbegin(); it != knownMaterials.rend(); ++it)
                {
                    if (it->name == name)
                    {
                        currentMaterial = *it;
                        break;
                    }
                }
            }
            else if (ObjLoader::matchKeyword (rest, "mtllib"))
            {
                if (readLibrary)
                    readLibrary (trim (rest), knownMaterials);
            }
            else if (ObjLoader::matchKeyword (rest, "g") || ObjLoader::matchKeyword (rest, "o"))
            {
                // The faces gathered so far belong to the group now ending, so they are built with
                // the old name and the material in force here before the name changes. A group
                // without faces gives no shape.
                buildShape (shapes, source, faces, currentMaterial, currentName);
                faces.clear();
                currentName = std::string (firstWord (rest));
            }
        });

        // No line closes the last group, so it is built here; a file without "g" or "o" becomes
        // one shape with an empty name.
        buildShape (shapes, source, faces, currentMaterial, currentName);
    }

    // Each "newmtl" stores the material before it, and the last is stored after the loop. The
    // first entry is thus the nameless one gathered before any "newmtl": materials A and B give
    // three entries, empty text gives one.
    void parseMaterialText (std::string_view text, std::vector<ObjMaterial>& knownMaterials)
    {
        knownMaterials.clear();
        ObjMaterial current;

        forEachLine (text, [&] (std::string_view line)
        {
            auto rest = line;

            if (matchKeyword (rest, "newmtl"))
            {
                // The new material starts as a copy of the one before, renamed.
                knownMaterials.push_back (current);
                current.name = std::string (trim (rest));
            }
            else if (matchKeyword (rest, "Ka"))      current.ambient = readFloats<3> (rest);
            else if (matchKeyword (rest, "Kd"))      current.diffuse = readFloats<3> (rest);
            else if (matchKeyword (rest, "Ks"))      current.specular = readFloats<3> (rest);
            else if (matchKeyword (rest, "Kt"))      current.transmittance = readFloats<3> (rest);
            else if (matchKeyword (rest, "Ke"))      current.emission = readFloats<3> (rest);
            else if (matchKeyword (rest, "Ni"))      current.refractiveIndex = readFloat (rest);
            else if (matchKeyword (rest, "Ns"))      current.shininess = readFloat (rest);
            else if (matchKeyword (rest, "map_Ka"))  current.ambientMap = std::string (trim (rest));
            else if (matchKeyword (rest, "map_Kd"))  current.diffuseMap = std::string (trim (rest));
            else if (matchKeyword (rest, "map_Ks"))  current.specularMap = std::string (trim (rest));
            else if (matchKeyword (rest, "map_Ns"))  current.shininessMap = std::string (trim (rest));
            else
            {
                // Anything else is kept as "key value": the first two words.
                auto s = skipBlanks (line);
                const auto key = firstWord (s);
                s = s.substr (key.size());

                while (! s.empty() && (s.front() == ' ' || s.front() == '\t'))
                    s.remove_prefix (1);

                const auto value = firstWord (s);

                // A key without a value is dropped. Keys match without regard to case and keep
                // their first spelling: "Illum 2" followed by "illum 1" leaves one entry, "Illum"
                // with 1.
                if (! key.empty() && ! value.empty())
                    current.parameters.insert_or_assign (std::string (trim (key)), std::string (trim (value)));
            }
        });

        knownMaterials.push_back (current);
    }

    std::vector<MeshVertex> buildVertexList (const ObjMesh& mesh, std::uint32_t argb)
    {
        constexpr float scale = 0.2f;
        // Unpacks 0xAARRGGBB into red, green, blue, alpha order: 0xff336699 gives 0.2, 0.4, 0.6
        // and 1. The top byte needs no mask because argb is unsigned and 32 bits wide.
        const float colour[4] = { (float) ((argb >> 16) & 0xff) / 255.0f,
                                  (float) ((argb >> 8) & 0xff) / 255.0f,
                                  (float) (argb & 0xff) / 255.0f,
                                  (float) (argb >> 24) / 255.0f };

        // One output vertex per position in the same order, so mesh.indices apply to the result
        // unchanged.
        std::vector<MeshVertex> vertices (mesh.positions.size());

        for (std::size_t i = 0; i < vertices.size(); ++i)
        {
            auto& v = vertices[i];
            const auto& p = mesh.positions[i];
            // Either list may be shorter than positions, as getCornerIndex pads only up to the
            // last vertex that has a value.
            const auto n = i < mesh.normals.size() ? mesh.normals[i] : std::array<float, 3> { 0.5f, 0.5f, 0.5f };
            const auto t = i < mesh.texCoords.size() ? mesh.texCoords[i] : std::array<float, 2> { 0.5f, 0.5f };

            for (int c = 0; c < 3; ++c)
            {
                v.position[c] = scale * p[(std::size_t) c];
                v.normal[c] = scale * n[(std::size_t) c];
            }

            for (int c = 0; c < 4; ++c)
                v.colour[c] = colour[c];

            v.texCoord[0] = t[0];
            v.texCoord[1] = t[1];
        }

        return vertices;
    }
}
