/*
 * Enters each texture into the engine-wide table on construction, takes it out on destruction, and
 * builds clone names.
 */
#include "render/Texture.h"

#include <atomic>

#include "render/TextureTable.h"

namespace {
// Starts at 1; relaxed ordering is enough because only uniqueness matters.
std::atomic<uint64_t> nextTextureSerial{1};
}

Texture::Texture(std::string_view textureName)
    : name(textureName), serial(nextTextureSerial.fetch_add(1, std::memory_order_relaxed))
{
    group = CurrentTextureGroup();
    id = TakeTextureSlot(this);
}

Texture::~Texture()
{
    ReleaseTextureSlot(id, this);
}

std::string MakeCloneName(std::string_view name, int counter)
{
    std::string base(name);
    size_t mark = base.rfind("_$$");
    if (mark != std::string::npos)
        base.resize(mark);
    return base + "_$$" + std::to_string(counter);
}
