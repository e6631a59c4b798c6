/*
 * Keeps one table of screen callbacks, copied in whole and read by reference.
 */
#include "game/ScreenEntryPoints.h"

namespace {
ScreenEntryPoints g_screens;
}

const ScreenEntryPoints& GetScreenEntryPoints()
{
    return g_screens;
}

void InstallScreenEntryPoints(const ScreenEntryPoints& entries)
{
    g_screens = entries;
}
