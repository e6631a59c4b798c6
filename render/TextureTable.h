// The engine-wide texture table: 1-based ids, lookup by name within a resource group, the
// loading order of plain textures, cube maps and environment maps, and checkerboard
// placeholders. Main thread only.
#pragma once

#include "core/Colour.h"

#include <string_view>

class GpuDevice;
class Image;
class Texture;

// Creates the empty table of tableSize positions (0: the engine configuration's texture-table
// size, and 1024 when that is 0 too); ids 1..tableSize-1 are used.
// A table that exists already is shut down first.
void InitTextures(int tableSize = 0);
// Destroys every texture and frees the table.
void ShutdownTextures();
// The device textures are made on (the render device sets it; null: textures get no pixels).
void SetTextureDevice(GpuDevice* device);
GpuDevice* TextureDevice();
// Positions of the table (0 when there is none).
int TextureTableSize();
// Textures in the table.
int LoadedTextureCount();

// The table's bookkeeping for Texture's constructor and destructor.
int TakeTextureSlot(Texture* texture);
void ReleaseTextureSlot(int id, const Texture* texture);
// The engine's current resource group (0 without an engine).
int CurrentTextureGroup();

Texture* GetTexture(int id);
// 0 for an id that names no texture.
int GetTextureWidth(int id);
int GetTextureHeight(int id);
int GetTextureAlphaClass(int id);
void DeleteTexture(int id);

// Id of a loaded plain texture (kind 0) / environment map matching the name in the group: first
// by the whole name, then by the request's file name without folder and extension. 0 if none.
int FindTexture(std::string_view name, int group);
int FindEnvironmentMap(std::string_view name, int group);

// A plain texture by name: the cache, name.dds, the cache and .dds under "Common\", the image
// files, then the image files under "Common\". 0 when nothing answers.
int LoadTexture(std::string_view name, int mipFilter);
int LoadCubeMap(std::string_view name);
int LoadEnvironmentMap(std::string_view name);

int CreateEmptyTexture(std::string_view name);
int CreateTextureFromImage(const Image& image, int mipFilter);
int CreateCubeTextureFromImages(const Image* const faces[6], int mipFlag);

// size x size in 8 x 8 cells, colour a in the top-left cell.
int MakeCheckerTexture(ArgbColour a, ArgbColour b, int size);
int MakeCheckerCubeMap(ArgbColour a, ArgbColour b);
// Paints the checkerboard into an image (cell length `cell` pixels).
void PaintChecker(Image& image, ArgbColour a, ArgbColour b, float cell);

// Destroys the textures of a group (every texture for a negative group): the engine's purge.
void PurgeTextures(int group);
// Tells every texture that the device was lost (lost non-zero) or reset.
void ResetTexturesForDevice(int lost);
