// The program's run: the start-up record, the engine, the texts and the game; the main loop;
// the teardown. The steps are plain functions over a step table, so that tests run the same
// sequence on their own engine steps (a null device, a timer they drive) without the program
// reading any switch of its own.
#pragma once

#include <memory>

#include "core/Engine.h"

class Game;
class StringTable;

// What the run calls of the platform; the program's table is ProgramPlatformSteps().
struct ProgramSteps
{
    // Fills the engine's step table (every library's step installer, in layer order).
    void (*installEngineSteps)(EngineSteps& steps) = nullptr;
    // Makes the engine; null when it did not start (LastCreateEngineStatus says why).
    Engine* (*createEngine)(const AppConfig& config) = nullptr;
    // The desktop's width in pixels (0 unknown).
    int (*desktopWidth)() = nullptr;
    // The full-screen flag the window starts with.
    int (*readFullscreenSetting)() = nullptr;
    // A message to the player when the program cannot start.
    void (*showMessage)(const char* title, const char* text) = nullptr;
    // Prepares what the window needs before it is made (the GL attributes).
    void (*prepareWindow)() = nullptr;
};

// The platform's steps: SDL, GL and the real settings file.
ProgramSteps ProgramPlatformSteps();

// The engine's start-up record: title, company, size by the desktop's width, the windowed flag
// from the settings, picking, culling margin, caption and the icons.
AppConfig MakeAppConfig(int desktopWidth, int fullScreen);

struct ProgramRun
{
    Engine* engine = nullptr;
    std::unique_ptr<StringTable> strings;
    std::unique_ptr<Game> game;
};

enum ProgramStart : int
{
    PROGRAM_STARTED = 0,
    PROGRAM_ALREADY_RUNNING = 1, // another copy runs: end at once with 0
    PROGRAM_FAILED = 2,          // told to the player: end with 1
};

// Config, engine, texts, game, and the boot state (splash, global assets, profile, front end).
ProgramStart StartProgram(ProgramRun& run, const ProgramSteps& steps);
// Saves a changed profile; deletes the texts, the game and the engine, in that order.
void EndProgram(ProgramRun& run);
// The whole run; the process's exit code: 0, or 1 when the program could not start.
int RunProgram(const ProgramSteps& steps);
