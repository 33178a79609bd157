#include "window/headview/BinauralHeadView.h"

#include "resources/NamedResource.h"

using namespace juce::gl;

namespace
{
    // Legacy GLSL, handed to the driver as it is.
    const char* const headVertexShader =
        "attribute vec4 position;\n"
        "attribute vec4 normal;\n"
        "\n"
        "uniform mat4 projectionMatrix;\n"
        "uniform mat4 viewMatrix;\n"
        "uniform mat4 modelMatrix;\n"
        "uniform vec4 lightPosition;\n"
        "\n"
        "varying float lightIntensity;\n"
        "\n"
        "void main()\n"
        "{\n"
        "    vec4 light = viewMatrix * lightPosition;\n"
        "    light = light * modelMatrix;\n"
        "    lightIntensity = dot (light, normal);\n"
        "    gl_Position = projectionMatrix * viewMatrix * modelMatrix * position;\n"
        "}\n";

    const char* const headFragmentShader =
        "varying float lightIntensity;\n"
        "\n"
        "void main()\n"
        "{\n"
        "    float l = lightIntensity * 0.1;\n"
        "    gl_FragColor = vec4 (l, l, l, 1.0);\n"
        "}\n";

    constexpr juce::uint32 backgroundColour = 0xffd1dbf4;
    constexpr juce::uint32 meshColour = 0xff008000;
    constexpr GLsizei vertexStride = (GLsizei) sizeof (MeshVertex);
}

//==============================================================================
BinauralHeadView::BinauralHeadView()
    : BinauralHeadView (headVertexShader, headFragmentShader)
{
}

BinauralHeadView::BinauralHeadView (const char* vertexText, const char* fragmentText)
    : vertexShaderText (vertexText),
      fragmentShaderText (fragmentText)
{
    setOpaque (true);
    openGLContext.setRenderer (this);
    openGLContext.attachTo (*this);

    // Frames are drawn on demand (a new orientation, or the component needing a
    // repaint): the picture changes at most 20 times a second, and a continuous loop
    // would redraw it as fast as the driver lets it, a core's worth without vsync.
    openGLContext.setContinuousRepainting (false);
}

BinauralHeadView::~BinauralHeadView()
{
    // Stops the render thread (which releases the GPU objects) before any member goes.
    openGLContext.detach();
}

void BinauralHeadView::setOrientation (float roll, float pitch, float yaw)
{
    const auto store = [] (std::atomic<float>& field, float value)
    {
        return field.exchange (value, std::memory_order_relaxed) != value;
    };

    // Non-short-circuit: every field is stored even when the first one changed.
    const bool changed = store (modelRotationZ, roll)
                       | store (modelRotationX, -pitch)
                       | store (modelRotationY, 180.0f - yaw);

    if (changed)
        openGLContext.triggerRepaint();
}

void BinauralHeadView::paint (juce::Graphics&)
{
}

//==============================================================================
void BinauralHeadView::newOpenGLContextCreated()
{
    auto program = std::make_unique<juce::OpenGLShaderProgram> (openGLContext);

    if (! (program->addVertexShader (vertexShaderText)
           && program->addFragmentShader (fragmentShaderText)
           && program->link()))
        return;

    mesh.reset();
    attributes.reset();
    uniforms.reset();

    shaderProgram = std::move (program);
    shaderProgram->use();

    mesh = std::make_unique<HeadMesh> (openGLContext);
    attributes = std::make_unique<ShaderAttributes> (openGLContext, *shaderProgram);
    uniforms = std::make_unique<ShaderUniforms> (openGLContext, *shaderProgram);
}

void BinauralHeadView::renderOpenGL()
{
    juce::OpenGLHelpers::clear (juce::Colour (backgroundColour));

    // Without a program (its build failed) the view shows its background alone.
    if (shaderProgram == nullptr || mesh == nullptr || attributes == nullptr || uniforms == nullptr)
        return;

    glEnable (GL_DEPTH_TEST);
    glDepthFunc (GL_LESS);
    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The context has just set the viewport to the view's size times its rendering
    // scale; taking it from there keeps this thread away from the component's state.
    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    const auto width = juce::jmax (1, (int) viewport[2]);
    const auto height = juce::jmax (1, (int) viewport[3]);
    glViewport (0, 0, width, height);

    shaderProgram->use();

    if (uniforms->projectionMatrix != nullptr)
    {
        const auto a = (float) height / (float) width;
        const auto projection = juce::Matrix3D<float>::fromFrustum (-1.0f, 1.0f, -a, a, 4.5f, 30.0f);
        uniforms->projectionMatrix->setMatrix4 (projection.mat, 1, GL_FALSE);
    }

    if (uniforms->viewMatrix != nullptr)
    {
        const auto view = juce::Matrix3D<float>::fromTranslation ({ 0.0f, 0.0f, -5.0f });
        uniforms->viewMatrix->setMatrix4 (view.mat, 1, GL_FALSE);
    }

    if (uniforms->modelMatrix != nullptr)
    {
        // The engine's angles are a yaw, then a roll about the turned forward axis, then a
        // pitch about the turned ear-to-ear axis. Matrix3D::rotation composes its three in
        // another order (Y, X, Z: the nod before the tilt), which draws a pose that both tilts
        // and nods wrongly; so the turns are composed one by one: Y (yaw), Z (roll), X (pitch).
        constexpr float toRadians = 0.017453292f;
        const auto model = juce::Matrix3D<float>::rotation ({ 0.0f, modelRotationY.load (std::memory_order_relaxed) * toRadians, 0.0f })
                         * juce::Matrix3D<float>::rotation ({ 0.0f, 0.0f, modelRotationZ.load (std::memory_order_relaxed) * toRadians })
                         * juce::Matrix3D<float>::rotation ({ modelRotationX.load (std::memory_order_relaxed) * toRadians, 0.0f, 0.0f });
        uniforms->modelMatrix->setMatrix4 (model.mat, 1, GL_FALSE);
    }

    if (uniforms->lightPosition != nullptr)
        uniforms->lightPosition->set (0.0f, 10.0f, 15.0f, 0.0f);

    mesh->draw (openGLContext, *attributes);

    openGLContext.extensions.glBindBuffer (GL_ARRAY_BUFFER, 0);
    openGLContext.extensions.glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
}

void BinauralHeadView::openGLContextClosing()
{
    shaderProgram.reset();
    mesh.reset();
    attributes.reset();
    uniforms.reset();
}

//==============================================================================
BinauralHeadView::MeshBuffers::MeshBuffers (juce::OpenGLContext& contextToUse, const ObjShape& shape)
    : context (contextToUse),
      indexCount ((int) shape.mesh.indices.size())
{
    auto& gl = context.extensions;

    gl.glGenBuffers (1, &vertexBuffer);
    gl.glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);

    const auto vertices = ObjLoader::buildVertexList (shape.mesh, meshColour);
    gl.glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (sizeof (MeshVertex) * vertices.size()),
                     vertices.data(), GL_STATIC_DRAW);

    gl.glGenBuffers (1, &indexBuffer);
    gl.glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    gl.glBufferData (GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) (sizeof (std::uint32_t) * shape.mesh.indices.size()),
                     shape.mesh.indices.data(), GL_STATIC_DRAW);
}

BinauralHeadView::MeshBuffers::~MeshBuffers()
{
    context.extensions.glDeleteBuffers (1, &vertexBuffer);
    context.extensions.glDeleteBuffers (1, &indexBuffer);
}

//==============================================================================
BinauralHeadView::HeadMesh::HeadMesh (juce::OpenGLContext& context)
{
    int size = 0;

    // A missing block leaves the model empty: frames then show the background only.
    if (const auto* data = EmbeddedResources::findNamedResource ("male_head_obj", size))
        model.loadFromText (std::string_view (data, (std::size_t) size));

    for (const auto& shape : model.shapes)
        buffers.push_back (std::make_unique<MeshBuffers> (context, shape));
}

BinauralHeadView::HeadMesh::~HeadMesh()
{
    while (! buffers.empty())
        buffers.pop_back();
}

void BinauralHeadView::HeadMesh::draw (juce::OpenGLContext& context, const ShaderAttributes& shaderAttributes) const
{
    for (const auto& b : buffers)
    {
        context.extensions.glBindBuffer (GL_ARRAY_BUFFER, b->vertexBuffer);
        context.extensions.glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, b->indexBuffer);

        shaderAttributes.enable (context);
        glDrawElements (GL_TRIANGLES, b->indexCount, GL_UNSIGNED_INT, nullptr);
        shaderAttributes.disable (context);
    }
}

//==============================================================================
namespace
{
    // A handle exists only for a name the linked program really uses.
    std::unique_ptr<juce::OpenGLShaderProgram::Attribute> makeAttribute (juce::OpenGLContext& context,
                                                                         juce::OpenGLShaderProgram& program,
                                                                         const char* name)
    {
        if (context.extensions.glGetAttribLocation (program.getProgramID(), name) < 0)
            return {};

        return std::make_unique<juce::OpenGLShaderProgram::Attribute> (program, name);
    }

    std::unique_ptr<juce::OpenGLShaderProgram::Uniform> makeUniform (juce::OpenGLContext& context,
                                                                     juce::OpenGLShaderProgram& program,
                                                                     const char* name)
    {
        if (context.extensions.glGetUniformLocation (program.getProgramID(), name) < 0)
            return {};

        return std::make_unique<juce::OpenGLShaderProgram::Uniform> (program, name);
    }

    void enableAttribute (juce::OpenGLContext& context, const juce::OpenGLShaderProgram::Attribute* attribute,
                          GLint components, std::size_t byteOffset)
    {
        if (attribute == nullptr)
            return;

        context.extensions.glVertexAttribPointer (attribute->attributeID, components, GL_FLOAT, GL_FALSE,
                                                  vertexStride, reinterpret_cast<const GLvoid*> (byteOffset));
        context.extensions.glEnableVertexAttribArray (attribute->attributeID);
    }

    void disableAttribute (juce::OpenGLContext& context, const juce::OpenGLShaderProgram::Attribute* attribute)
    {
        if (attribute != nullptr)
            context.extensions.glDisableVertexAttribArray (attribute->attributeID);
    }
}

BinauralHeadView::ShaderAttributes::ShaderAttributes (juce::OpenGLContext& context, juce::OpenGLShaderProgram& program)
    : position (makeAttribute (context, program, "position")),
      normal (makeAttribute (context, program, "normal")),
      sourceColour (makeAttribute (context, program, "sourceColour")),
      textureCoordIn (makeAttribute (context, program, "textureCoordIn"))
{
}

void BinauralHeadView::ShaderAttributes::enable (juce::OpenGLContext& context) const
{
    enableAttribute (context, position.get(), 3, offsetof (MeshVertex, position));
    enableAttribute (context, normal.get(), 3, offsetof (MeshVertex, normal));
    enableAttribute (context, sourceColour.get(), 4, offsetof (MeshVertex, colour));
    enableAttribute (context, textureCoordIn.get(), 2, offsetof (MeshVertex, texCoord));
}

void BinauralHeadView::ShaderAttributes::disable (juce::OpenGLContext& context) const
{
    disableAttribute (context, position.get());
    disableAttribute (context, normal.get());
    disableAttribute (context, sourceColour.get());
    disableAttribute (context, textureCoordIn.get());
}

BinauralHeadView::ShaderUniforms::ShaderUniforms (juce::OpenGLContext& context, juce::OpenGLShaderProgram& program)
    : projectionMatrix (makeUniform (context, program, "projectionMatrix")),
      viewMatrix (makeUniform (context, program, "viewMatrix")),
      modelMatrix (makeUniform (context, program, "modelMatrix")),
      lightPosition (makeUniform (context, program, "lightPosition"))
{
}
