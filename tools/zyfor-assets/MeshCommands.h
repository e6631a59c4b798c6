// The asset tool's mesh commands: mesh files from the built-in generators or from a text
// geometry of our own, in the current layout or an older one, and a readable dump of a mesh
// file. Output is the same bytes on every run.
//
// Text geometry, one item a line ('#' starts a comment):
//   v X Y Z                       a vertex
//   w BONE WEIGHT [BONE WEIGHT]... bone weights (0..255) of the last vertex
//   f A B C [m NAME] [s MASK] [uv U V U V U V] [c AARRGGBB]
//                                 a face: vertex numbers from 0, material name (none: the
//                                 default), smoothing mask, set-0 texture coordinates of the
//                                 three corners (set 1 the same), one colour for all corners
//   bone PARENT                   a bone; PARENT 0 or below marks a root
//   frame 12 numbers              an absolute frame of the last bone (three axes, translation)
//   remap N N ...                 the last bone's animation-frame -> frame table
#pragma once

#include <string>
#include <string_view>
#include <vector>

class Mesh;

// Builds a mesh in the table (the caller's mesh table must exist) from a text geometry; null
// with `error` set on a bad line.
Mesh* BuildMeshFromText(std::string_view text, std::string_view name, std::string* error);
// "box", "grid", "sphere" or "lathe"; null for another name.
Mesh* BuildGeneratedMesh(std::string_view shape, std::string_view name);
// The bytes of the mesh as a file of `version` (15 the current), with the 8-byte header when
// asked; empty when that version cannot hold the mesh.
std::vector<unsigned char> MeshFileBytes(const Mesh& mesh, int version, bool header);
// The fields of a mesh file as text; false when the file is refused.
bool DumpMeshFile(const std::vector<unsigned char>& bytes, std::string& out);

// The "mesh" and "dump" commands: argv[0] is the command.
int RunMeshCommand(int argc, char** argv);
