#pragma once

#include <juce_opengl/juce_opengl.h>

#include "logic/headview/ObjModel.h"

#include <atomic>

/** The small OpenGL view of a grey, flat-shaded head that turns with the tracker.

    It renders on its context's render thread, only when something changed: a new
    orientation, or the component needing a repaint. The three angles are the only
    data shared with the message thread (atomic floats).
*/
class BinauralHeadView : public juce::Component,
                         private juce::OpenGLRenderer
{
public:
    /** [message thread] */
    BinauralHeadView();

    /** [message thread] Closes the context (releasing the GPU objects on the render
        thread) before anything else goes.
    */
    ~BinauralHeadView() override;

    /** [message thread] Turns the head to roll, pitch and yaw in degrees, as the
        engine reports them; redraws only when a value differs from the shown one.
        May come at any time, also while no context exists.
    */
    void setOrientation (float roll, float pitch, float yaw);

    /** [message thread] Draws nothing: the OpenGL output covers the view. */
    void paint (juce::Graphics&) override;

protected:
    /** [message thread] A view that builds its program from other shader texts (for
        checking what a failed build shows). The texts must outlive the view.
    */
    BinauralHeadView (const char* vertexShaderText, const char* fragmentShaderText);

    /** [gl thread] Builds the program, the mesh and the shader handles. */
    void newOpenGLContextCreated() override;

    /** [gl thread] Draws one frame from the stored angles. */
    void renderOpenGL() override;

    /** [gl thread] Releases every GPU object. */
    void openGLContextClosing() override;

private:
    /** The GPU buffers of one shape. [gl thread] */
    struct MeshBuffers
    {
        MeshBuffers (juce::OpenGLContext&, const ObjShape&);
        ~MeshBuffers();

        juce::OpenGLContext& context;
        GLuint vertexBuffer = 0;
        GLuint indexBuffer = 0;
        int indexCount = 0;

        JUCE_DECLARE_NON_COPYABLE (MeshBuffers)
    };

    /** The shader's attribute handles; only those the linked program uses exist. [gl thread] */
    struct ShaderAttributes
    {
        ShaderAttributes (juce::OpenGLContext&, juce::OpenGLShaderProgram&);

        void enable (juce::OpenGLContext&) const;
        void disable (juce::OpenGLContext&) const;

        std::unique_ptr<juce::OpenGLShaderProgram::Attribute> position, normal, sourceColour, textureCoordIn;

        JUCE_DECLARE_NON_COPYABLE (ShaderAttributes)
    };

    /** The shader's uniform handles; only those the linked program uses exist. [gl thread] */
    struct ShaderUniforms
    {
        ShaderUniforms (juce::OpenGLContext&, juce::OpenGLShaderProgram&);

        std::unique_ptr<juce::OpenGLShaderProgram::Uniform> projectionMatrix, viewMatrix, modelMatrix, lightPosition;

        JUCE_DECLARE_NON_COPYABLE (ShaderUniforms)
    };

    /** The embedded head, parsed and uploaded. [gl thread] */
    struct HeadMesh
    {
        explicit HeadMesh (juce::OpenGLContext&);
        ~HeadMesh();

        void draw (juce::OpenGLContext&, const ShaderAttributes&) const;

        ObjModel model;
        std::vector<std::unique_ptr<MeshBuffers>> buffers;

        JUCE_DECLARE_NON_COPYABLE (HeadMesh)
    };

    const char* const vertexShaderText;
    const char* const fragmentShaderText;

    // GPU side: created, used and released on the render thread only.
    std::unique_ptr<juce::OpenGLShaderProgram> shaderProgram;
    std::unique_ptr<HeadMesh> mesh;
    std::unique_ptr<ShaderAttributes> attributes;
    std::unique_ptr<ShaderUniforms> uniforms;

    juce::OpenGLContext openGLContext;

    // Degrees about the model's own axes: written on the message thread, read on the
    // render thread. A frame may mix two consecutive updates, which is harmless.
    std::atomic<float> modelRotationZ { 0.0f };
    std::atomic<float> modelRotationX { 0.0f };
    std::atomic<float> modelRotationY { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralHeadView)
};
