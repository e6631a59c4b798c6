// The single entry through which every material draw gets its shaders: the owner of the
// pixel-graph nodes, which maps a material's 8-character tag to a node and, at draw time,
// uploads the material's constants, binds its textures and picks the shaders for the
// combination of material, lights, skinning and instancing.
//
// The renderer's draws call it through Engine::Parts().effects. The camera is handed through
// untouched (the renderer does not look inside it).
#pragma once

#include <cstdint>

class Camera;
struct Material;
struct Matrix4;

class EffectRegistry
{
public:
    // Deletes the nodes.
    virtual ~EffectRegistry() = default;
    // Shaders, constants and textures for one draw; 0 when a shader is missing (the caller
    // draws whatever the result, with the shaders bound before).
    virtual int DrawMeshWithNode(Material& material, const Camera* camera, const Matrix4& objectMatrix,
                                 int skinned, int instanced) = 0;
    // Whether the material's node draws instanced runs.
    virtual int CanInstance(const Material& material) = 0;
    // Index of the node whose tag is the 8 bytes (first four, last four); 0 when none.
    virtual int FindNode(uint32_t tagFirst, uint32_t tagSecond) = 0;
    // Makes the nodes.
    virtual void CreateNodes() = 0;
};
