// The engine's effect registry under the render device on the null back end: the device's
// batch, instanced and fur draws get their shaders from the pixel-graph nodes, and the camera's
// view reaches the lighting values.
#include "render/EngineEffectRegistry.h"
#include "RenderTestSupport.h"
#include "core/DataFile.h"
#include "render/Material.h"
#include "render/MeshBatch.h"
#include "render/PixelShaderState.h"
#include "render/VertexPacking.h"
#include "render/VertexShaderManager.h"

#include "../core/DataTestSupport.h"

namespace {

// Fills the batch's vertex and index arrays with a 2 x 2 quad at z = 0.5: four vertices of 32
// bytes each and two triangles that share the diagonal from corner 0 to corner 2.
void MakeQuad(MeshBatch& batch)
{
    batch.vertexFormat = kVertexFormatMesh;
    batch.vertexCount = 4;
    batch.indexCount = 6;
    batch.vertices.assign(4 * 32, 0);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        const float uv[2] = {0.0f, 0.0f};
        PackVertex(&batch.vertices[size_t(i) * 32], Vec3(corners[i][0], corners[i][1], 0.5f), 0xFFFFFFFFu,
                   kVertexFormatMesh, AxisZ, AxisX, uv, uv);
    }
    batch.indices = {0, 1, 2, 0, 2, 3};
}

class EngineEffectRegistryTest : public RenderEngineTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        // Shaders are cached below a scratch root, not in the working folder.
        SetDataRoot(folder_.Root());
        // The cast is unchecked and relies on Start having made an EngineEffectRegistry; the
        // assertion catches only a null pointer.
        effects_ = static_cast<EngineEffectRegistry*>(engineRegistry_);
        ASSERT_NE(effects_, nullptr);
        engine->Parts().effects = effects_;
        MakeQuad(batch_);
    }
    void TearDown() override
    {
        // Puts the base fixture's registry back before its own TearDown runs.
        engine->Parts().effects = registry;
        batch_.ReleaseGpuBuffers(); // before the device goes
        RenderEngineTest::TearDown();
        // The view source outlives a single test, so it is cleared to keep it from reaching the
        // next one.
        SetCameraViewSource(nullptr);
        SetDataRoot("");
    }
    PixelGraphNode& Node(int i) { return *effects_->Nodes().Node(i); }

    datatest::ScratchFolder folder_;
    EngineEffectRegistry* effects_ = nullptr;
    MeshBatch batch_;
};

TEST_F(EngineEffectRegistryTest, BatchInstancedAndFurDrawsBindTheNodesShaders)
{
    Material material("Crate", NodeTexture, 1, 0, 0);
    Device().DrawMeshBatch(batch_, Matrix4(), material, nullptr, 0, nullptr, 0);
    // The node is asked again for the variant the draw should have used. The comparison works
    // because equal requests give back the same shader.
    EXPECT_EQ(Shaders().Current(), Node(NodeTexture).CreateVertexShader(false, false, 0, false));
    EXPECT_EQ(engine->Parts().pixelShaders->Current(), Node(NodeTexture).CreatePixelShader(0, 1, false));

    Matrix4 worlds[2];
    worlds[0].SetIdentity();
    worlds[1].SetIdentity();
    // Drawing two worlds in one call has to select the instanced variant, the second argument
    // below.
    Device().DrawInstancedBatch(material, batch_, worlds, 2, nullptr);
    EXPECT_EQ(Shaders().Current(), Node(NodeTexture).CreateVertexShader(false, true, 0, false));

    material.flags |= MaterialFur;
    material.furLayers = 4;
    Device().DrawMeshBatch(batch_, Matrix4(), material, nullptr, 0, nullptr, 2);
    // The fur flag sends the draw to NodeFur's shader, while the material keeps its own node
    // index, checked on the next line.
    EXPECT_EQ(Shaders().Current(), Node(NodeFur).CreateVertexShader(false, false, 0, false));
    EXPECT_EQ(material.nodeIndex, NodeTexture);
    EXPECT_EQ(effects_->CanInstance(material), 1);
    uint32_t a = 0, b = 0;
    NodeTagWords("MRWKWATA", a, b);
    EXPECT_EQ(effects_->FindNode(a, b), NodeWater);
}

TEST_F(EngineEffectRegistryTest, TheCamerasViewTintsAmbientAndItsLightsSetTheFlags)
{
    // Static, so that the lambda can use it without a capture and the pointer it puts in the view
    // stays valid after the test body.
    static RenderLayer sun(0);
    sun.enabled = 1;
    sun.castsShadows = 0;
    SetCameraViewSource([](const Camera*, CameraLightView& view) {
        view.tint = ColourF(0.5f, 0.5f, 0.5f, 1.0f);
        view.layers[0] = &sun;
        return true;
    });
    const Camera* camera = reinterpret_cast<const Camera*>(&sun); // never looked inside
    // One enabled light in slot 0 that casts no shadow gives the flags 0x01, which also pick the
    // vertex shader below.
    EXPECT_EQ(effects_->SetLightConstants(camera), 0x01);
    Material material("Lit", NodeJustColour, 2, 0, 0);
    material.ambientColour = ArgbFromRgb(255, 255, 255);
    Device().DrawMeshBatch(batch_, Matrix4(), material, camera, 0, nullptr, 0);
    EXPECT_EQ(Shaders().Current(), Node(NodeJustColour).CreateVertexShader(false, false, 0x01, false));
    float ambient[4] = {};
    Device().Gpu()->GetPixelShaderConstantF(6, ambient, 1);
    // White ambient 1.0 times the tint 0.5.
    EXPECT_FLOAT_EQ(ambient[0], 0.5f);
    EXPECT_FLOAT_EQ(ambient[3], 1.0f);
    float light[4] = {};
    Device().Gpu()->GetPixelShaderConstantF(17, light, 1);
    EXPECT_FLOAT_EQ(light[2], 1.0f); // the identity view matrix's Z row
}

} // namespace
