// The sky box: the list's cube mesh around the camera, drawn between the opaque and the
// transparent items with a fixed pair of shaders that look the cube map up along the view ray,
// so the sky sits on the far plane and never hides what was drawn before it.
#include "core/Engine.h"
#include "render/Material.h"
#include "render/PixelShaderState.h"
#include "render/RenderDevice.h"
#include "render/VertexShaderManager.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/RenderList.h"

namespace {

const char* const kSkyPixelShaderText = "samplerCUBE\tTexture:register(s0);\n"
                                        "float4\t\tCamPos:register(c0);\n"
                                        "float4\tmain(\n"
                                        "\t\t\tfloat4\t\tPosWorld:TEXCOORD0\n"
                                        "\t\t\t):COLOR\n"
                                        "{\n"
                                        "\treturn float4(texCUBE(Texture,PosWorld.xyz-CamPos.xyz).rgb,1);\n"
                                        "}\n";

} // namespace

void SkyCamera::DrawSkyBox()
{
    RenderList* list = GetRenderList();
    RenderDevice* device = EngineRenderDevice();
    Mesh* sky = list ? GetMesh(list->SkyBoxMesh()) : nullptr;
    if (!sky || !device || sky->BatchCount() == 0)
        return;
    Matrix4 m;
    m.SetIdentity();
    const Vec3& at = GetView()->Pose().row[3];
    m.SetTranslation(at.x, at.y, at.z);
    SetModelMatrix(m);
    device->SetColourWriteMask(15);
    device->SetBlendMode(kBlendOff);
    device->SetAlphaTest(0, 254);
    device->SetDepthMode(1, 0, 0);
    // Seen from inside: no face may be culled away.
    device->SetCullMode(1);
    PixelShaderState* pixel = EnginePixelShaders();
    GpuPixelShader* shader = pixel ? pixel->FixedShader(kFixedPsSky, kSkyPixelShaderText) : nullptr;
    VertexShaderManager* vertex = EngineVertexShaders();
    if (!shader || !vertex)
        return;
    pixel->SetPixelShader(shader);
    SetPixelShaderVec3(at, 0);
    vertex->GetFixedVertexShader(kFixedVsSky);
    device->SetSamplerFilter(0, 1, 0);
    device->SetSamplerAddress(0, 1);
    for (int b = 0; b < sky->BatchCount(); ++b) {
        MeshBatch& batch = *sky->Batch(b);
        if (const Material* material = RenderMaterialAt(batch.material))
            device->SetTexture(0, material->textures[0]);
        device->DrawIndexedBatch(nullptr, batch);
    }
}
