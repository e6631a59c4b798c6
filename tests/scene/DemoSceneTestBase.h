// A fixture over the demo archive the build packed: mounted for the test, with a mesh table the
// scene loader fills; a test keeps the model it loads in root_, freed afterwards.
#pragma once

#include "core/DemoArchiveMount.h"
#include "scene/Mesh.h"
#include "scene/SceneNode.h"
#include "scene/SceneSteps.h"

#include <gtest/gtest.h>

#ifdef ZYFOR_PROGRAM_DIR

template <typename Base = ::testing::Test> class DemoSceneTestBase : public Base
{
protected:
    void SetUp() override
    {
        ASSERT_GE(archive_.MountedCount(), 1);
        InitMeshTable(256);
        SetSceneMeshHooks(MeshTableSceneHooks());
    }
    void TearDown() override
    {
        delete root_;
        SetSceneMeshHooks(SceneMeshHooks());
        ShutdownMeshTable();
    }

    DemoArchiveMount archive_{ZYFOR_PROGRAM_DIR};
    SceneNode* root_ = nullptr;
};

#endif
