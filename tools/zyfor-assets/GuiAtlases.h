// The GUI atlases of the demo: each picture drawn from one cell table in data/gui/, a row per
// cell, so that a test can predict every cell's pixels from the table. Later screens add rows.
//
// Table text, one item a line ('#' starts a comment):
//   atlas WIDTH HEIGHT             the picture's size (first; up to 4096 each); transparent black
//   cell NAME X Y W H ARGB [SHAPE] a cell: its rectangle, its colour (8 hex digits) and its shape:
//                                  "fill" (the whole rectangle, the default), "disc" (the
//                                  largest centred circle, clear around it) or "frame" (a 2-pixel
//                                  border, clear inside)
// Cells are drawn in the order given; a later cell draws over an earlier one.
#pragma once

#include "SceneTextures.h"

#include <string>
#include <string_view>

// The picture of a table, named `name`; false with "line N: ..." in `error`.
bool DrawGuiAtlas(std::string_view table, const std::string& name, ScenePicture& out, std::string& error);

// "gui <table.txt> <output folder> [<picture name>]": writes "GUI/<table's file stem>.png", or
// "<picture name>.png" when given; argv[0] is the command.
int RunGuiCommand(int argc, char** argv);
