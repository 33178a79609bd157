#include <gtest/gtest.h>

#include "logic/headview/ObjModel.h"

#include <juce_core/juce_core.h>

namespace
{
    using Indices = std::vector<std::uint32_t>;

    std::vector<ObjShape> parse (const std::string& text)
    {
        ObjModel model;
        EXPECT_TRUE (model.loadFromText (juce::String (text)).wasOk());
        return model.shapes;
    }

    // Every index must name a vertex of its own shape: the GPU trusts them.
    void expectIndicesInRange (const std::vector<ObjShape>& shapes)
    {
        for (const auto& shape : shapes)
            for (auto index : shape.mesh.indices)
                EXPECT_LT (index, shape.mesh.positions.size()) << "shape " << shape.name;
    }

    const std::string fourPositions = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    const std::string withAttributes = fourPositions
                                     + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                     + "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\n";
}

TEST (ObjLoader, FaceCornerGrammar)
{
    struct Case { const char* text; std::vector<FaceCorner> corners; };

    const std::vector<Case> cases {
        { "7",               { { 6, -1, -1 } } },
        { "7/3",             { { 6, 2, -1 } } },
        { "7//5",            { { 6, -1, 4 } } },
        { "7/3/5",           { { 6, 2, 4 } } },
        { "1 2/4 3//6",      { { 0, -1, -1 }, { 1, 3, -1 }, { 2, -1, 5 } } },
        { "\t1/1/1   2/2/2", { { 0, 0, 0 }, { 1, 1, 1 } } },
        // Trailing blanks are not a corner.
        { "1/1/1 2/2/2 3/3/3  \t ", { { 0, 0, 0 }, { 1, 1, 1 }, { 2, 2, 2 } } },
        { "",                {} },
        // Relative and malformed numbers read as plain (out-of-range) indices.
        { "-1 x 0",          { { -2, -1, -1 }, { -1, -1, -1 }, { -1, -1, -1 } } },
        { "99999999999999",  { { std::numeric_limits<int>::max(), -1, -1 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ObjLoader::parseFace (c.text), c.corners) << "'" << c.text << "'";
}

TEST (ObjLoader, KeywordNeedsWhitespaceOrEndAfterIt)
{
    struct Case { const char* line; const char* keyword; bool matches; const char* rest; };

    const std::vector<Case> cases {
        { "v 1 2 3",     "v",  true,  "1 2 3" },
        { "  v\t 1",     "v",  true,  "1" },
        { "v",           "v",  true,  "" },
        { "vn 0 1 0",    "v",  false, "vn 0 1 0" },
        { "V 1 2 3",     "v",  false, "V 1 2 3" },
        { "vx 1 2 3",    "v",  false, "vx 1 2 3" },
        { "usemtl\rred", "usemtl", true, "red" },
    };

    for (const auto& c : cases)
    {
        std::string_view cursor (c.line);
        EXPECT_EQ (ObjLoader::matchKeyword (cursor, c.keyword), c.matches) << c.line;
        EXPECT_EQ (cursor, c.rest) << c.line;
    }
}

TEST (ObjLoader, ShapesFromText)
{
    struct ShapeCounts { std::string name; Indices indices; size_t positions, normals, texCoords; };
    struct Case { const char* what; std::string text; std::vector<ShapeCounts> shapes; };

    const std::vector<Case> cases {
        { "quad fans around its first corner", fourPositions + "f 1 2 3 4\n",
          { { "", { 0, 1, 2, 0, 2, 3 }, 4, 0, 0 } } },
        { "pentagon keeps its winding", fourPositions + "v 0 2 0\nf 1 2 3 4 5\n",
          { { "", { 0, 1, 2, 0, 2, 3, 0, 3, 4 }, 5, 0, 0 } } },
        { "a shared corner shares a vertex", withAttributes + "f 1/1/1 2/2/2 3/3/3\nf 2/2/2 4/4/1 3/3/2\n",
          { { "", { 0, 1, 2, 1, 3, 4 }, 5, 5, 5 } } },
        { "shapes never share vertices", withAttributes + "g a\nf 1/1/1 2/2/2 3/3/3\ng b\nf 2/2/2 4/4/1 3/3/2\n",
          { { "a", { 0, 1, 2 }, 3, 3, 3 }, { "b", { 0, 1, 2 }, 3, 3, 3 } } },
        { "corners differing only in texture coordinate", withAttributes + "f 1/1/1 1/2/1 2/3/1\n",
          { { "", { 0, 1, 2 }, 3, 3, 3 } } },
        { "a two-corner face adds nothing but still makes its group a shape", fourPositions + "g line\nf 1 2\n",
          { { "line", {}, 0, 0, 0 } } },
        { "o before any face only names the shape", "o head\n" + fourPositions + "f 1 2 3\n",
          { { "head", { 0, 1, 2 }, 3, 0, 0 } } },
        { "an empty group makes no shape", fourPositions + "g first\ng second extra words\nf 1 2 3\n",
          { { "second", { 0, 1, 2 }, 3, 0, 0 } } },
        { "groups index the file-wide lists", fourPositions + "g a\nf 1 2 3\ng b\nv 5 5 5\nf 1 4 5\n",
          { { "a", { 0, 1, 2 }, 3, 0, 0 }, { "b", { 0, 1, 2 }, 3, 0, 0 } } },
        { "CR and CR LF end lines too", "v 0 0 0\rv 1 0 0\r\nv 0 1 0\nf 1 2 3",
          { { "", { 0, 1, 2 }, 3, 0, 0 } } },
        { "ignored statements", fourPositions + "# f 1 2 3\ns off\nl 1 2\nF 1 2 3\nfx 1 2 3\nvp 1 2\n\n",
          {} },
        { "out-of-range positions drop their triangles only",
          fourPositions + "f 0 1 2\nf 1 2 9\nf -1 1 2\nf 1 2 3 4 0\nf 1 2 3\n",
          { { "", { 0, 1, 2, 0, 2, 3, 0, 1, 2 }, 4, 0, 0 } } },
        { "out-of-range normals and texture coordinates are left out",
          withAttributes + "f 1/9/9 2/-3/0 3/1/1\n",
          { { "", { 0, 1, 2 }, 3, 3, 3 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto shapes = parse (c.text);
        ASSERT_EQ (shapes.size(), c.shapes.size());

        for (size_t i = 0; i < shapes.size(); ++i)
        {
            EXPECT_EQ (shapes[i].name, c.shapes[i].name);
            EXPECT_EQ (shapes[i].mesh.indices, c.shapes[i].indices);
            EXPECT_EQ (shapes[i].mesh.positions.size(), c.shapes[i].positions);
            EXPECT_EQ (shapes[i].mesh.normals.size(), c.shapes[i].normals);
            EXPECT_EQ (shapes[i].mesh.texCoords.size(), c.shapes[i].texCoords);
        }

        expectIndicesInRange (shapes);
    }
}

TEST (ObjLoader, VertexValues)
{
    const auto shapes = parse ("v 1e2 -0.5 +3\nv\nv 1 2\nv 1,5 2 3\nv 4 5 6 7 8\nvt 0.25\nvn 0 1 0\n"
                               "f 1/1/1 2/1/1 3/1/1\nf 4/1/1 5/1/1 1/1/1\n");
    ASSERT_EQ (shapes.size(), 1u);
    const auto& mesh = shapes[0].mesh;

    using P = std::array<float, 3>;
    EXPECT_EQ (mesh.positions, (std::vector<P> { { 100.0f, -0.5f, 3.0f }, { 0, 0, 0 }, { 1, 2, 0 },
                                                 { 1, 0, 0 }, { 4, 5, 6 } }));
    EXPECT_EQ (mesh.texCoords[0], (std::array<float, 2> { 0.25f, 0.0f }));
    EXPECT_EQ (mesh.normals[0], (P { 0, 1, 0 }));
}

TEST (ObjLoader, VertexListScalesAndFillsDefaults)
{
    const auto shapes = parse (fourPositions + "vn 0 0 1\nvt 0.25 0.75\nf 1 2 3 4/1/1\n");
    ASSERT_EQ (shapes.size(), 1u);

    const auto vertices = ObjLoader::buildVertexList (shapes[0].mesh, 0xff008000);
    ASSERT_EQ (vertices.size(), 4u);

    // The first three corners have no normal or texture coordinate; the fourth has,
    // and it must stay with the fourth vertex.
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ (vertices[i].normal[0], 0.1f);
        EXPECT_FLOAT_EQ (vertices[i].normal[2], 0.1f);
        EXPECT_FLOAT_EQ (vertices[i].texCoord[0], 0.5f);
        EXPECT_FLOAT_EQ (vertices[i].texCoord[1], 0.5f);
    }

    EXPECT_FLOAT_EQ (vertices[3].normal[0], 0.0f);
    EXPECT_FLOAT_EQ (vertices[3].normal[2], 0.2f);
    EXPECT_FLOAT_EQ (vertices[3].texCoord[0], 0.25f);
    EXPECT_FLOAT_EQ (vertices[3].texCoord[1], 0.75f);

    EXPECT_FLOAT_EQ (vertices[2].position[0], 0.2f);
    EXPECT_FLOAT_EQ (vertices[2].position[1], 0.2f);

    const float green[4] = { 0.0f, 128.0f / 255.0f, 0.0f, 1.0f };

    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ (vertices[1].colour[c], green[c]);

    static_assert (offsetof (MeshVertex, normal) == 12 && offsetof (MeshVertex, colour) == 24
                   && offsetof (MeshVertex, texCoord) == 40);
}

class ObjMaterials : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("objtest");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        model.originFile = folder.getChildFile ("model.obj");

        ASSERT_TRUE (folder.getChildFile ("paint.mtl").replaceWithText (
            "Kd 0.9 0.9 0.9\n"
            "newmtl red\nKd 1 0 0\nKa 0.1 0.2 0.3\nNs 50\nNi 1.5\nmap_Kd  red skin.png \nillum 2\nILLUM 3\n"
            "newmtl blue\nKd 0 0 1\n# a b\n"
            "newmtl red\nKs 0.5 0.5 0.5\n"));
    }

    void TearDown() override { folder.deleteRecursively(); }

    std::vector<ObjShape> load (const std::string& body)
    {
        EXPECT_TRUE (model.loadFromText (juce::String (fourPositions + body)).wasOk());
        return model.shapes;
    }

    juce::File folder;
    ObjModel model;
};

TEST_F (ObjMaterials, LibraryIsReadBesideTheModel)
{
    std::vector<ObjMaterial> known;
    ASSERT_TRUE (model.parseMaterialLibrary (known, "paint.mtl").wasOk());

    // The nameless first entry holds what came before the first newmtl; each
    // material starts as a copy of the one before.
    ASSERT_EQ (known.size(), 4u);
    EXPECT_EQ (known[0].name, "");
    EXPECT_EQ (known[1].name, "red");
    EXPECT_EQ (known[1].diffuse, (std::array<float, 3> { 1, 0, 0 }));
    EXPECT_EQ (known[1].ambient, (std::array<float, 3> { 0.1f, 0.2f, 0.3f }));
    EXPECT_FLOAT_EQ (known[1].shininess, 50.0f);
    EXPECT_FLOAT_EQ (known[1].refractiveIndex, 1.5f);
    EXPECT_EQ (known[1].diffuseMap, "red skin.png");
    EXPECT_EQ (known[1].parameters.size(), 1u);
    EXPECT_EQ (known[1].parameters.at ("Illum"), "3");
    EXPECT_EQ (known[2].name, "blue");
    EXPECT_EQ (known[2].parameters.at ("#"), "a");
    EXPECT_EQ (known[3].specular, (std::array<float, 3> { 0.5f, 0.5f, 0.5f }));
}

TEST_F (ObjMaterials, MissingLibraryFailsAndKeepsTheKnownList)
{
    std::vector<ObjMaterial> known (2);
    const auto result = model.parseMaterialLibrary (known, "absent.mtl");

    EXPECT_EQ (result.getErrorMessage(), "Cannot open file: absent.mtl");
    EXPECT_EQ (known.size(), 2u);

    ObjModel fromText;
    EXPECT_TRUE (fromText.parseMaterialLibrary (known, "paint.mtl").failed());
}

TEST_F (ObjMaterials, UsemtlSelectsTheLastOfThatName)
{
    const auto shapes = load ("mtllib paint.mtl\n"
                              "g a\nusemtl red\nf 1 2 3\n"
                              "g b\nusemtl nowhere\nf 1 2 3\n"
                              "g c\nusemtl blue\nmtllib absent.mtl\nf 1 2 3\n");
    ASSERT_EQ (shapes.size(), 3u);

    // The later "red" (with its specular) wins; an unknown name keeps the selection,
    // and a library that cannot be opened changes nothing.
    EXPECT_EQ (shapes[0].material.name, "red");
    EXPECT_EQ (shapes[0].material.specular, (std::array<float, 3> { 0.5f, 0.5f, 0.5f }));
    EXPECT_EQ (shapes[1].material.name, "red");
    EXPECT_EQ (shapes[2].material.name, "blue");
}

TEST_F (ObjMaterials, TextWithoutOriginHasNoLibraries)
{
    ObjModel fromText;
    ASSERT_TRUE (fromText.loadFromText (juce::String (fourPositions + "mtllib paint.mtl\nusemtl red\nf 1 2 3\n")).wasOk());
    ASSERT_EQ (fromText.shapes.size(), 1u);
    EXPECT_EQ (fromText.shapes[0].material.name, "");
}
