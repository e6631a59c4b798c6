// The particle emitter record carried by emitter nodes: the settings read from a scene file, the
// two 16-bit values stored beside them, and the restart and stop requests that attaching and
// the game's effects set. Spawning, moving and drawing particles build on this record.
#pragma once

#include "core/Colour.h"

#include <cstdint>

class SceneNode;

struct EmitterSettings
{
    float baseSize = 0.0f;
    float emissionTime = 0.0f;
    float lifetime = 0.0f;
    float rate = 0.0f;
    float startSize = 0.0f;
    float endSize = 0.0f;
    float gravity = 0.0f;
    float drag = 0.0f;
    int32_t gradientKeyCount = 0;
    ArgbColour gradientKeys[8] = {};
    int32_t storeKind = 0; // 0 sprites, 1 streaks
    int32_t spawnShape = 0;
    int32_t directionMode = 0;
    int32_t speedMode = 0;
    int32_t sizeMode = 0;
    float shapeRadiusMin = 0.0f;
    float shapeRadiusMax = 0.0f;
    float coneAngleMin = 0.0f;
    float coneAngleMax = 0.0f;
    float speedMin = 0.0f;
    float speedMax = 0.0f;
    float spare0 = 0.0f;
    float trailTime = 0.0f;
    float spare1 = 0.0f;
    int32_t oneShot = 0;
    int32_t material = 0;
    int32_t frameCount = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    float frameTime = 0.0f;
    int32_t frameMode = 0;
    float verticalOffset = 0.0f;
    int32_t rotationMode = 0;
    int32_t flatSprites = 0;
    float rotationSpeedMin = 0.0f;
    float rotationSpeedMax = 0.0f;
};

struct ParticleEmitter
{
    explicit ParticleEmitter(SceneNode* node) : owner(node) {}

    EmitterSettings settings;
    uint16_t fileValues[2] = {};
    SceneNode* owner = nullptr;
    int32_t restart = 0; // the next update restarts the whole pool
    int32_t stop = 0;    // no more births; live particles run out
};
