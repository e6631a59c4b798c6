/*
 * Falls through the loaders by short-circuit, stopping at the first success.
 */
#include "render/ImageSearch.h"

#include "render/Image.h"
#include "render/PngFile.h"
#include "render/TgaFile.h"

#include <string>

int LoadImageByName(std::string_view name, Image& image)
{
    // Clear also empties the name, so the argument must not view image.name.
    image.Clear();
    image.name = std::string(name);
    if (LoadPng(name, image) || LoadTga(name, image))
        return 1;
    std::string common = "Common/" + std::string(name);
    if (LoadPng(common, image) || LoadTga(common, image))
        return 1;
    return 0;
}
