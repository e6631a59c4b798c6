// The fields of a ".MTL" file as stored, before any texture is resolved: what the table's reader
// builds a material from, and what the asset tool's dump prints.
//
// Layout (little-endian; a string is a length byte and that many 8-bit characters; v = version):
// an optional wrapper of two u32 (4, record size - 8); byte v; byte lighting model (renumbered
// below version 29); v >= 16: 8-byte node tag; v >= 9: u16 flags; v < 15: a legacy string, and
// when it is not empty (v < 9: 4 bytes, v < 8: 6 more) an s16 model; v < 18: a string; texture
// names (4 below v25, 7 in v25-26, 6 from v27); v >= 2: bump map name; 7 <= v <= 14: a string;
// v < 29: a string; v >= 14: fur texture name; four colour layers of 4 f32; v >= 4: an address
// byte per texture name; v < 11: 4 bytes; v < 9: u16 flags; v >= 19: f32 depth bias, i32 sort
// order; v >= 21: bytes alpha, blend, cull, else u16 alpha, s8 blend; v >= 23: byte alpha ref;
// u32 ambient; v < 15: 4 bytes, 15-19: u32 specular, v >= 20: u32 diffuse, u32 specular; f32
// power; v >= 3: f32 intensity; v <= 16: 20 bytes; v >= 13: f32 reflectance, roughness, scale;
// v >= 14: s8 fur layers, f32 length, f32 scale; v < 28: 4 bytes; v >= 24: 2 f32; v >= 26: 3
// bytes and an f32.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Everything a file says, gathered before anything is created, so a short file loads nothing.
struct MaterialFileFields
{
    int version = 0;
    int lightingModel = 0;
    int node = 0;     // index of the tag's node, 0 for an unknown tag or none
    char tag[9] = {}; // the tag as stored, NUL-terminated
    uint32_t flags = 0;
    int textureCount = 0;
    std::string_view textures[7];
    std::string_view bumpMap;
    std::string_view furTexture;
    float colours[4][4] = {};
    uint8_t addressModes[7] = {};
    float sortDepthBias = 0.0f;
    int sortOrder = 1000;
    int alphaMode = 0;
    int blendMode = 0;
    int cullMode = 3;
    int alphaRef = 255;
    bool hasAlphaRef = false;
    uint32_t ambient = 0;
    bool hasDiffuse = false;
    uint32_t diffuse = 0;
    uint32_t specular = 0xFFFFFFFFu;
    float specularPower = 0.0f;
    float specularIntensity = 1.0f;
    bool hasCook = false;
    float cookReflectance = 0.0f, cookRoughness = 0.0f, cookScale = 0.0f;
    bool hasFur = false;
    int furLayers = 0;
    float furLength = 0.0f, furScale = 0.0f;
    float reservedFloats[3] = {};
    int reservedBytes[3] = {};
};

// Reads the fields (views point into `file`); false when the file is shorter than its version
// needs.
bool ReadMaterialFileFields(std::span<const uint8_t> file, MaterialFileFields& fields);
