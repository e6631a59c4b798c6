// Feeds arbitrary bytes to the scene file reader over an archive in memory that holds a mesh
// and an animation text; a tree that loads is then updated, posed, cloned both ways, searched
// and destroyed, as the game would use a model.
#include "../core/DataTestSupport.h"

#include "core/ArchiveList.h"
#include "core/ByteBuffer.h"
#include "core/DataFile.h"
#include "scene/Animation.h"
#include "scene/Mesh.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "scene/SceneSteps.h"

#include <cstddef>
#include <cstdint>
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
        delete root;
    }
    // Placeholders of every name the input made go; the archive's mesh loads again next time.
    PurgeMeshes(-1);
    return 0;
}
