// The asset tool's ".MTL" writer: the fields of render/MaterialFile.h laid out for a chosen
// version (29, the current one, unless an older file is asked for), byte for byte the same for
// the same input.
#pragma once

#include "render/MaterialFile.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kCurrentMaterialVersion = 29;

// Lays out the fields in the version's order. Fields the version lacks are left out; bytes the
// version skips are written as zeros. The lighting model is renumbered for versions below 29.
// With `wrapped` the record is preceded by the two-word wrapper. Versions outside 0..29 and names
// over 255 bytes give an empty result and a message in `error`.
std::vector<uint8_t> WriteMaterialFile(const MaterialFileFields& fields, int version, bool wrapped,
                                       std::string* error);

// A readable listing of a file's fields, one "key value" line each; empty when it is refused.
std::string DumpMaterialFile(const std::vector<uint8_t>& file);
