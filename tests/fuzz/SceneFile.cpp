// Feeds arbitrary bytes to the scene file reader over an archive in memory that holds a mesh
// and an animation text; a tree that loads is then updated, posed, cloned both ways, searched
// and destroyed, as the game would use a model. Each emitter read is initialised from its
// settings and run for a few frames, as a model's effects would be: no setting a file holds may
// crash, hang or make a pool beyond its bound.
#include "../core/DataTestSupport.h"
#include "../core/EngineTestSupport.h"

#include "core/ArchiveList.h"
#include "core/ByteBuffer.h"
#include "core/DataFile.h"
#include "scene/Animation.h"
#include "scene/Mesh.h"
#include "scene/ParticleEmitter.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "scene/SceneSteps.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::vector<uint8_t> MeshFileBytes()
{
    const int index = CreateBoxMesh(Vec3(-1, 0, -1), Vec3(1, 2, 1), "Fuzz/Rock", 0);
    Mesh* mesh = GetMesh(index);
    std::unique_ptr<ByteBuffer> file = mesh ? WriteMdl(*mesh) : nullptr;
    std::vector<uint8_t> bytes;
    if (file)
        bytes.assign(file->Data(), file->Data() + file->Size());
    PurgeMeshes(-1);
    return bytes;
}

void MountFuzzArchive()
{
    InitMeshTable(256);
    SetSceneMeshHooks(MeshTableSceneHooks());
    datatest::ZipWriter writer;
    datatest::ZipEntry mesh;
    mesh.name = "Fuzz/Rock.MDL";
    mesh.data = MeshFileBytes();
    writer.Add(mesh);
    datatest::ZipEntry text;
    text.name = "Fuzz/ZyforModel.TXT";
    const std::string actions = "[ANIMATION_V1]\n[ACTION]\ndefault\nloop\n0-3,0.1\n[ACTION]\nhold\nhold\n"
                                "4-5,0.1\n[ACTION]\nfire\nspawn,default\n6,0.1\n[ENDANIMATION]\n";
    text.data.assign(actions.begin(), actions.end());
    writer.Add(text);
    auto archive = std::make_unique<MemoryZipArchive>();
    static ArchiveList list;
    if (archive->OpenBytes(writer.Finish()) && list.Mount(std::move(archive), "MainWad"))
        SetActiveArchiveList(&list);
}

int Touch(SceneNode* node, void*)
{
    GetFrameMatrix(node);
    UpdateSkinPalette(node);
    BoneAttachedMatrix(node);
    if (AnimController* controller = FindAnimController(node))
        controller->CurrentFrame();
    return 1;
}

// The emitter's pool and store are made, run and freed here, one emitter at a time, so a file
// of many emitters holds at most one pool at once.
// Every node, disabled ones too.
void RunEmitters(SceneNode* node)
{
    for (SceneNode* child : node->children)
        RunEmitters(child);
    ParticleEmitter* emitter = node->type == NodeEmitter ? node->emitter : nullptr;
    if (!emitter)
        return;
    ManualTimer clock;
    emitter->clock = &clock;
    emitter->Init(emitter->settings);
    if (emitter->SlotCount() < 1 || emitter->SlotCount() > kMaxEmitterSlots)
        std::abort();
    emitter->restart = 1;
    for (int step = 1; step <= 4; ++step) {
        clock.TickTo(40.0 * step);
        UpdateEmitter(node->world, *emitter, node);
        if (emitter->StoreCount() > emitter->SlotCount())
            std::abort();
    }
    emitter->IsFinished();
    emitter->Destroy();
    emitter->clock = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = (MountFuzzArchive(), true);
    (void)once;
    SceneNode* root = ParseModelFile(data, size, "Fuzz/Model");
    if (root) {
        VisitNodes(root, Touch, nullptr);
        for (int deep = 0; deep < 2; ++deep) {
            SceneNode* copy = CloneNode(root, deep);
            UpdateWorldMatrices(copy, IdentityMatrix());
            delete copy;
        }
        FindNodeByName(root, "Rock");
        RunEmitters(root);
        delete root;
    }
    // Placeholders of every name the input made go; the archive's mesh loads again next time.
    PurgeMeshes(-1);
    return 0;
}
