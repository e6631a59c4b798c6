#include "render/Texture.h"

#include "render/TextureTable.h"

Texture::Texture(std::string_view textureName) : name(textureName)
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
