// Scene files ".CNT": a model (unit, structure, effect, map, marker) as a flat list of node
// records in depth-first order, linked into a SceneNode tree by each record's level. Format
// versions 0 to 18; a field a version added is read only from files of that version on.
//
// Loading resolves the materials and meshes the records name (a missing mesh becomes a unit box
// placeholder named after it, which later models then find), and reads the model's animation
// text for the first node after that node's mesh, so actions land on a skinned mesh's skeleton
// and every model on that mesh shares them.
//
// A damaged file is refused whole: any read past the end, a frame remap entry past the baked
// frames, more than 8 extra floats or colour keys, a path with more points than bytes left, or
// a tree deeper than 16 levels gives null, and the nodes read so far are destroyed (meshes and
// materials already loaded stay in their tables, as cached resources). Records before the root,
// or a second root, hang below the root.
#pragma once

#include "core/EngineString.h"
#include "core/MathTypes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

class ByteReader;
class SceneNode;

inline constexpr uint32_t kSceneFileMagic = 0xBEEF0B0Eu;
inline constexpr int kSceneFileNewestVersion = 18;
inline constexpr int kSceneFileMaxNodes = 2000;
inline constexpr int kSceneFileMaxDepth = 16;

// The model "<name without extension>.CNT" from the data files; null when missing or refused.
SceneNode* LoadModel(std::string_view name);
// The tree of a file's bytes; `modelPath` names the model (its folder is searched for meshes,
// materials and the animation text; the root is renamed to it without extension).
SceneNode* ParseModelFile(const uint8_t* data, size_t size, std::string_view modelPath);

// A one-byte length and that many 8-bit characters, cut at the first zero; the length read
// (0 after a failed read).
int ReadByteString(ByteReader& reader, EngineString& out);
// Four rows of three floats into rows 0-3 (the fourth column 0, 0, 0, 1).
bool ReadMatrix43(ByteReader& reader, Matrix4& out);
