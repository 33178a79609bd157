#include <gtest/gtest.h>

#include "logic/headview/ObjModel.h"
#include "resources/NamedResource.h"

#include <EmbeddedResources.h>

#include <cstring>

TEST (EmbeddedResources, FindNamedResourceMatchesWholeNamesOnly)
{
    struct Case { const char* name; const char* block; int length; };

    const std::vector<Case> cases {
        { "male_head_obj", EmbeddedResources::male_head_obj, EmbeddedResources::male_head_objSize },
        { "serial_png",    EmbeddedResources::serial_png,    EmbeddedResources::serial_pngSize },
        { "segoeui_ttf",   EmbeddedResources::segoeui_ttf,   EmbeddedResources::segoeui_ttfSize },
        { "Tbold_ttf",     EmbeddedResources::Tbold_ttf,     EmbeddedResources::Tbold_ttfSize },
        { "male_head.obj", nullptr, 0 },
        { "Male_head_obj", nullptr, 0 },
        { "",              nullptr, 0 },
        // Same 32-bit hash as "male_head_obj": 31 * 'm' + 'a' == 31 * 'n' + 'B'.
        { "nBle_head_obj", nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        int length = -1;
        EXPECT_EQ (EmbeddedResources::findNamedResource (c.name, length), c.block) << c.name;
        EXPECT_EQ (length, c.length) << c.name;
    }

    int length = -1;
    EXPECT_EQ (EmbeddedResources::findNamedResource (nullptr, length), nullptr);
    EXPECT_EQ (length, 0);
}

TEST (EmbeddedResources, BlocksStartWithTheirFormatsSignature)
{
    const auto startsWith = [] (const char* block, int size, std::string_view signature)
    {
        return size >= (int) signature.size() && std::memcmp (block, signature.data(), signature.size()) == 0;
    };

    EXPECT_TRUE (startsWith (EmbeddedResources::male_head_obj, EmbeddedResources::male_head_objSize, "#"));
    EXPECT_TRUE (startsWith (EmbeddedResources::serial_png, EmbeddedResources::serial_pngSize, "\x89PNG\r\n\x1a\n"));
    EXPECT_TRUE (startsWith (EmbeddedResources::segoeui_ttf, EmbeddedResources::segoeui_ttfSize, std::string_view ("\0\1\0\0", 4)));
    EXPECT_TRUE (startsWith (EmbeddedResources::Tbold_ttf, EmbeddedResources::Tbold_ttfSize, std::string_view ("\0\1\0\0", 4)));

    // The block is the committed file, byte for byte.
    juce::MemoryBlock file;
    ASSERT_TRUE (juce::File (VANTOREL_SOURCE_DIR "/resources/male_head.obj").loadFileAsData (file));
    EXPECT_TRUE (file.matches (EmbeddedResources::male_head_obj, (size_t) EmbeddedResources::male_head_objSize));
}

TEST (EmbeddedResources, HeadParsesIntoOneFlatShadedShape)
{
    int size = 0;
    const auto* text = EmbeddedResources::findNamedResource ("male_head_obj", size);
    ASSERT_NE (text, nullptr);

    ObjModel model;
    ASSERT_TRUE (model.loadFromText (std::string_view (text, (size_t) size)).wasOk());
    ASSERT_EQ (model.shapes.size(), 1u);

    const auto& shape = model.shapes[0];
    EXPECT_EQ (shape.name, "male_head");

    // Its "usemtl" names a material no library defined: the default one stays.
    EXPECT_EQ (shape.material.name, "");
    EXPECT_FLOAT_EQ (shape.material.shininess, 1.0f);

    // 1,868 faces with a normal each never share a vertex: 7,240 of them, and
    // 3,504 triangles after fanning 1,636 quads and 232 triangles.
    EXPECT_EQ (shape.mesh.positions.size(), 7240u);
    EXPECT_EQ (shape.mesh.normals.size(), 7240u);
    EXPECT_EQ (shape.mesh.texCoords.size(), 7240u);
    EXPECT_EQ (shape.mesh.indices.size(), 10512u);

    std::uint32_t largest = 0;
    float largestZ = -100.0f;

    for (auto index : shape.mesh.indices)
        largest = std::max (largest, index);

    for (const auto& p : shape.mesh.positions)
        largestZ = std::max (largestZ, p[2]);

    EXPECT_EQ (largest, 7239u);
    EXPECT_NEAR (largestZ, 1.630f, 1.0e-3f);
}
