// Parsing the embedded head, which the view does on the render thread at every
// context creation, side by side with tinyobjloader on the same text.
//
// Goal: ours no slower. Both fan-triangulate; ours also de-duplicates the corners
// into per-shape vertex arrays, which tinyobjloader leaves to its caller.

#include "logic/headview/ObjModel.h"
#include "resources/NamedResource.h"

#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

namespace
{
    std::string_view headText()
    {
        int size = 0;
        const auto* data = EmbeddedResources::findNamedResource ("male_head_obj", size);
        return { data, (size_t) size };
    }

    void ours (benchmark::State& state)
    {
        const auto text = headText();

        for (auto _ : state)
        {
            ObjModel model;
            model.loadFromText (text);
            benchmark::DoNotOptimize (model.shapes.data());
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
    }

    // As the view could do it: the block read into a juce::String first.
    void oursFromJuceString (benchmark::State& state)
    {
        const auto text = headText();

        for (auto _ : state)
        {
            juce::MemoryInputStream stream (text.data(), text.size(), false);
            ObjModel model;
            model.loadFromText (stream.readEntireStreamAsString());
            benchmark::DoNotOptimize (model.shapes.data());
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
    }

    void oursWithVertexList (benchmark::State& state)
    {
        const auto text = headText();

        for (auto _ : state)
        {
            ObjModel model;
            model.loadFromText (text);
            auto vertices = ObjLoader::buildVertexList (model.shapes.front().mesh, 0xff008000);
            benchmark::DoNotOptimize (vertices.data());
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
    }

    void tinyObjLoader (benchmark::State& state)
    {
        // ParseFromString takes a std::string: the copy is made once, outside the loop.
        const std::string text (headText());
        tinyobj::ObjReaderConfig config;
        config.triangulate = true;
        config.vertex_color = false;

        for (auto _ : state)
        {
            tinyobj::ObjReader reader;
            const auto ok = reader.ParseFromString (text, {}, config);
            benchmark::DoNotOptimize (ok);
            benchmark::DoNotOptimize (reader.GetShapes().data());
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
    }
}

BENCHMARK (ours)->Unit (benchmark::kMicrosecond);
BENCHMARK (oursFromJuceString)->Unit (benchmark::kMicrosecond);
BENCHMARK (oursWithVertexList)->Unit (benchmark::kMicrosecond);
BENCHMARK (tinyObjLoader)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
