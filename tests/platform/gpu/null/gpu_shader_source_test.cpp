#include "platform/gpu/gpu_shader_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gpu {
namespace {

TEST(gpu_shader_source, OnlyTaggedBlobsCarrySource)
{
    std::string_view source;
    const std::string blob = "GLSL#version 450\n";
    ASSERT_TRUE(glsl_blob_source(blob.data(), blob.size(), &source));
    EXPECT_EQ(source, "#version 450\n");
    EXPECT_FALSE(glsl_blob_source("DXBC....", 8, &source));
    EXPECT_FALSE(glsl_blob_source("GLS", 3, &source));
    EXPECT_FALSE(glsl_blob_source(nullptr, 0, &source));
}

// "GLSL", a stage word, then NUL-terminated source: the word must match the
// stage that is asked for; a blob without it passes for any stage.
TEST(gpu_shader_source, AStageWordMustMatchTheStageAskedFor)
{
    auto staged = [](uint32_t stage, const char* text) {
        std::string b = "GLSL";
        b.append(reinterpret_cast<const char*>(&stage), 4);
        b += text;
        b += '\0';
        return b;
    };
    const std::string vs = staged(shader_stage_vertex, "#version 450\nin vec4 POSITION0;\n");
    std::string_view source;
    ASSERT_TRUE(glsl_blob_source(vs.data(), vs.size(), &source, shader_stage_vertex));
    EXPECT_EQ(source, "#version 450\nin vec4 POSITION0;\n") << "no stage word and no NUL in the source";
    EXPECT_TRUE(glsl_blob_source(vs.data(), vs.size(), &source, shader_stage_any));
    EXPECT_FALSE(glsl_blob_source(vs.data(), vs.size(), &source, shader_stage_pixel));
    const std::string cs = staged(shader_stage_compute, "void main() {}");
    EXPECT_FALSE(glsl_blob_source(cs.data(), cs.size(), &source, shader_stage_vertex));
    ASSERT_TRUE(glsl_blob_source(cs.data(), cs.size(), &source, shader_stage_compute));
    EXPECT_EQ(source, "void main() {}");
    const std::string plain = "GLSL#version 450\n";
    EXPECT_TRUE(glsl_blob_source(plain.data(), plain.size(), &source, shader_stage_geometry));
}

TEST(gpu_shader_source, VertexInputsAreFileScopeInDeclarationsOnly)
{
    struct Case {
        const char* source;
        std::vector<std::string> inputs;
    };
    const Case cases[] = {
        {"layout(location = 0) in vec3 POSITION0;\nlayout(location=1) in vec2 TEXCOORD1;", {"POSITION0", "TEXCOORD1"}},
        {"flat in ivec4 BLENDINDICES0;\nin vec2 UV0[2];", {"BLENDINDICES0", "UV0"}},
        // Comments, directives, parameters, blocks and outputs are not inputs.
        {"// in vec3 OLD0;\n/* in vec3 GONE0; */\n#define in_use 1\n"
         "void f(in vec3 p);\nin Block { vec3 a; } b;\nout vec4 COLOR0;\nuniform sampler2D in_tex;\n"
         "void main() { vec3 in_v; }\nin vec4 NORMAL0;",
         {"NORMAL0"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glsl_vertex_inputs(c.source), c.inputs) << c.source;
    }
}

}  // namespace
}  // namespace gpu
