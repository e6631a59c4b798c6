// The glyph renderer of the engine: glyph quads through the render device and the shared
// dynamic vertex buffer. Installed by the text library's start-up step once the render device
// exists.
//
// Still to come with the render targets: the glyph pixel shader (until then the draw uses
// whatever pixel shader is bound), the target's own size (the screen's is used) and the panel
// fill of the statistics overlay.
#pragma once

#include "ui/QuadBatch2D.h"

class DeviceGlyphRenderer : public GlyphRenderer
{
public:
    void TargetSize(RenderTarget* target, float& width, float& height) override;
    void BeginGlyphs(const Font& font) override;
    bool DrawGlyphQuads(const GlyphVertex* vertices, int quadCount) override;
    void FillRect(RenderTarget* target, int x, int y, int width, int height, ArgbColour colour,
                  int blendMode) override;
};

// The one instance the start-up step installs.
DeviceGlyphRenderer& EngineGlyphRenderer();
