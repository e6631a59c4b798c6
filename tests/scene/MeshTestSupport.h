// A mesh table of a few slots and a small material table behind the mesh hooks, for the mesh
// tests: loads are recorded, names listed in `known` resolve.
#pragma once

#include "render/Material.h"
#include "scene/Mesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Stands in for the engine's material table so that mesh code can load, look up and make materials
// without it. The static functions carry no object, so they reach the table through Current(),
// which has to be set before any of them runs. Ids start at 1, and 0 stands for no material: Load
// returns it for an unlisted name and At turns it into null.
struct FakeMaterials
{
    std::vector<std::unique_ptr<Material>> table; // id i in slot i - 1; id 1 the default
    std::vector<std::string> loads;
    std::vector<std::string> known;

    static FakeMaterials*& Current()
    {
        static FakeMaterials* current = nullptr;
        return current;
    }
    int Add(const char* name)
    {
        table.push_back(std::make_unique<Material>(name, 0, 0, 0, 0));
        table.back()->id = int(table.size());
        return int(table.size());
    }
    // The request is recorded before the lookup, so failed loads are logged too. A known name
    // already in the table gives its existing id, so loading it twice adds one entry, not two.
    static int Load(const char* name)
    {
        FakeMaterials& m = *Current();
        m.loads.push_back(name);
        for (size_t i = 0; i < m.known.size(); ++i)
            if (m.known[i] == name) {
                for (size_t k = 0; k < m.table.size(); ++k)
                    if (m.table[k]->name.ToBytes() == name)
                        return int(k) + 1;
                return m.Add(name);
            }
        return 0;
    }
    static Material* At(int id)
    {
        FakeMaterials& m = *Current();
        return id >= 1 && id <= int(m.table.size()) ? m.table[size_t(id - 1)].get() : nullptr;
    }
    static int Size() { return int(Current()->table.size()); }
    static int Make(const char* name, int node, int model, int alpha, int blend)
    {
        FakeMaterials& m = *Current();
        const int id = m.Add(name);
        Material& material = *m.table.back();
        material.nodeIndex = node;
        material.lightingModel = model;
        material.alphaMode = alpha;
        material.blendMode = blend;
        return id;
    }
};

class MeshTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeMaterials::Current() = &materials;
        materials.Add("Default");
        MeshMaterialHooks hooks;
        hooks.load = FakeMaterials::Load;
        hooks.at = FakeMaterials::At;
        hooks.tableSize = FakeMaterials::Size;
        hooks.make = FakeMaterials::Make;
        SetMeshMaterialHooks(hooks);
        InitMeshTable(64);
    }
    void TearDown() override
    {
        // The mesh table closes while the hooks and the materials still exist, so any lookup made
        // during shutdown still finds them.
        ShutdownMeshTable();
        SetMeshMaterialHooks({});
        SetMeshBuildPlatform(0, 0);
        FakeMaterials::Current() = nullptr;
    }

    FakeMaterials materials;
};
