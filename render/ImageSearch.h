// Finding an image file by name: PNG, then TGA, then both again under "Common/".
#pragma once

#include <string_view>

class Image;

// Sets the image's name to the request and fills it from the first file that loads. 1 when the
// image was filled, else 0 (the image is then empty, keeping the name).
int LoadImageByName(std::string_view name, Image& image);
