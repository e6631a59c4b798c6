// The asset tool's scene commands: scene files (".CNT") from a tree description of our own, in
// the current layout or an older one, and a readable dump of a scene file. Output is the same
// bytes on every run.
//
// Tree description, one item a line ('#' starts a comment). A node line starts a record; its
// indentation (two spaces a level) gives its depth, the first node being the root:
//   node KIND NAME                a record; KIND a number or transform, mesh, decal, marker,
//                                 emitter, particlebuffer, lod, animatedmesh, particlesystem,
//                                 marker2, box, path, physics
// and the lines after it fill the record:
//   mesh NAME | material NAME     the names (none: empty)
//   flags HEX                     the node flags (default 2, enabled)
//   at X Y Z                      the translation
//   matrix 12 numbers             the whole local matrix (three axes, translation)
//   bone B                        the bone attachment (0 none)
//   extra VALUE F...              the extra block: its value byte and up to 8 floats
//   frame 12 numbers              one baked frame matrix
//   remap N...                    the animation-frame -> frame table
//   bounds 6 numbers              a box node's minimum and maximum
//   spline KIND TENSION           a path's kind (0 polyline, 1 curve) and tension
//   knot X Y Z                    one path point
//   emit FIELD VALUE              an emitter field by name (see kEmitterFields), e.g. "emit rate 20"
//   key AARRGGBB                  one emitter colour key
// Emitters default to play forward 1, one frame in one column and row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The scene file of a description in `version` (18 the newest), inside the 8-byte wrapper
// when asked; false with `error` set on a bad line or a record the version cannot hold.
bool BuildSceneFile(std::string_view description, int version, bool wrapper, std::vector<unsigned char>& out,
                    std::string* error);
// The header and the tree the engine reads from the bytes, as text; false when refused.
bool DumpSceneFile(const std::vector<unsigned char>& bytes, std::string& out);

// "scene <description> <out.CNT> [--version N] [--wrapper]" and "dump <file.CNT>": argv[0] is
// the command.
int RunSceneCommand(int argc, char** argv);
