// The tables the hex markers are made in (textures, materials, meshes) for a test's lifetime,
// with the meshes resolving materials through the real material table, and the markers made.
#pragma once

#include <gtest/gtest.h>

#include "battle/HexOverlays.h"
#include "render/MaterialTable.h"
#include "render/TextureTable.h"
#include "scene/Mesh.h"

struct MarkerTables
{
    MarkerTables()
    {
        InitTextures(64);
        EXPECT_EQ(InitMaterials(64), 1);
        MeshMaterialHooks hooks;
        hooks.load = LoadMaterial;
        hooks.at = GetMaterial;
        hooks.tableSize = MaterialTableSize;
        hooks.make = NewMaterial;
        SetMeshMaterialHooks(hooks);
        InitMeshTable(64);
        ForgetMarkerModels();
        // No texture is in reach here: the markers still come out, without pictures.
        EXPECT_TRUE(LoadMarkerModels());
    }
    ~MarkerTables()
    {
        ForgetMarkerModels();
        ShutdownMeshTable();
        SetMeshMaterialHooks({});
        ShutdownMaterials();
        ShutdownTextures();
    }
    MarkerTables(const MarkerTables&) = delete;
    MarkerTables& operator=(const MarkerTables&) = delete;
};
