// Helpers of the GPU layer tests: a device of either back end (GL in a hidden window under SDL's
// offscreen driver), shader compilation, quads at pixel positions and pixel read-back.
#pragma once

#include "platform/gpu/GlGpuDevice.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShaderCompiler.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct GpuTestVertex
{
    float x, y, z;
    uint32_t colour;
};

// One GL window kept for the whole test run, so the GL driver stays loaded to the end: the
// leak checker can then name the driver's own never-freed allocations (and suppress them).
inline void KeepGlDriverLoaded()
{
    static SDL_Window* keeper = [] {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return static_cast<SDL_Window*>(nullptr);
        PrepareGlGpuWindowAttributes();
        return SDL_CreateWindow("gpu test driver", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    }();
    (void)keeper;
}

class GpuTestDevice
{
public:
    // backEnd "Null" or "GL"; size: the back buffer's width and height.
    bool Open(const std::string& backEnd, uint32_t size = 16)
    {
        size_ = size;
        if (backEnd == "Null") {
            device_ = CreateNullGpuDevice();
            GpuPresentParameters p;
            p.backBufferWidth = p.backBufferHeight = size;
            return device_ && device_->Reset(&p) == GPU_OK;
        }
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        KeepGlDriverLoaded();
        device_ = CreateHiddenGlGpuDevice(size, size);
        return device_ != nullptr;
    }

    ~GpuTestDevice()
    {
        for (GpuObject* o : objects_)
            o->Release();
        delete device_;
    }

    GpuDevice* operator->() { return device_; }
    GpuDevice* Get() { return device_; }
    bool IsGl() const { return device_ && std::strcmp(device_->GetBackEndName(), "GL") == 0; }
    uint32_t Size() const { return size_; }

    // Keeps an object until the device goes.
    template <typename T> T* Keep(T* object)
    {
        if (object)
            objects_.push_back(object);
        return object;
    }

    GpuVertexShader* Vs(const std::string& text)
    {
        std::vector<uint32_t> code;
        std::string errors;
        EXPECT_TRUE(GpuCompileShader(text.data(), text.size(), "main", "vs_3_0", &code, &errors)) << errors;
        GpuVertexShader* vs = nullptr;
        EXPECT_EQ(device_->CreateVertexShader(code.data(), code.size(), &vs), GPU_OK);
        return Keep(vs);
    }
    GpuPixelShader* Ps(const std::string& text)
    {
        std::vector<uint32_t> code;
        std::string errors;
        EXPECT_TRUE(GpuCompileShader(text.data(), text.size(), "main", "ps_3_0", &code, &errors)) << errors;
        GpuPixelShader* ps = nullptr;
        EXPECT_EQ(device_->CreatePixelShader(code.data(), code.size(), &ps), GPU_OK);
        return Keep(ps);
    }
    GpuVertexDeclaration* Decl(const std::vector<GpuVertexElement>& elements)
    {
        std::vector<GpuVertexElement> e = elements;
        e.push_back(GPUDECL_END);
        GpuVertexDeclaration* d = nullptr;
        EXPECT_EQ(device_->CreateVertexDeclaration(e.data(), &d), GPU_OK);
        return Keep(d);
    }

    // Position and colour pass straight through.
    void UseColourShaders()
    {
        if (!colourVs_) {
            colourVs_ =
                Vs("struct VS_IN{float4 Pos:POSITION0; float4 Col:COLOR0;};\n"
                   "struct VS_OUT{float4 Pos:POSITION0; float4 Col:COLOR0;};\n"
                   "VS_OUT main(VS_IN In){VS_OUT Out; Out.Pos=In.Pos; Out.Col=In.Col; return Out;}\n");
            colourPs_ = Ps("float4 main(float4 Col:COLOR0):COLOR{return Col;}\n");
            colourDecl_ = Decl({{0, 0, GPUDECLTYPE_FLOAT3, 0, GPUDECLUSAGE_POSITION, 0},
                                {0, 12, GPUDECLTYPE_D3DCOLOR, 0, GPUDECLUSAGE_COLOR, 0}});
        }
        device_->SetVertexShader(colourVs_);
        device_->SetPixelShader(colourPs_);
        device_->SetVertexDeclaration(colourDecl_);
    }

    // A quad over the pixels [x0, x1) x [y0, y1) of a target of w x h, placed as the renderer places
    // them (half a pixel up and left), clockwise on screen unless reversed.
    static std::vector<GpuTestVertex> Quad(float x0, float y0, float x1, float y1, uint32_t w, uint32_t h,
                                           float z, uint32_t colour, bool reversed = false)
    {
        auto X = [&](float px) { return (px - 0.5f) * 2.0f / float(w) - 1.0f; };
        auto Y = [&](float py) { return 1.0f - (py - 0.5f) * 2.0f / float(h); };
        GpuTestVertex tl{X(x0), Y(y0), z, colour}, tr{X(x1), Y(y0), z, colour}, bl{X(x0), Y(y1), z, colour},
            br{X(x1), Y(y1), z, colour};
        if (reversed)
            return {tl, bl, tr, tr, bl, br};
        return {tl, tr, bl, tr, br, bl};
    }

    void DrawQuad(float x0, float y0, float x1, float y1, float z, uint32_t colour, bool reversed = false)
    {
        auto q = Quad(x0, y0, x1, y1, size_, size_, z, colour, reversed);
        EXPECT_EQ(device_->DrawPrimitiveUP(GPUPT_TRIANGLELIST, 2, q.data(), sizeof(GpuTestVertex)), GPU_OK);
    }

    // Pixels of a surface of 32-bit texels (0xAARRGGBB).
    std::vector<uint32_t> Pixels(GpuSurface* surface)
    {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(device_->ReadSurface(surface, &bytes), GPU_OK);
        std::vector<uint32_t> px(bytes.size() / 4);
        if (!px.empty())
            std::memcpy(px.data(), bytes.data(), px.size() * 4);
        return px;
    }
    std::vector<uint32_t> BackBufferPixels()
    {
        GpuSurface* bb = nullptr;
        device_->GetBackBuffer(0, 0, &bb);
        auto px = Pixels(bb);
        bb->Release();
        return px;
    }
    uint32_t Pixel(uint32_t x, uint32_t y)
    {
        auto px = BackBufferPixels();
        return y * size_ + x < px.size() ? px[y * size_ + x] : 0xDEADBEEF;
    }

private:
    GpuDevice* device_ = nullptr;
    uint32_t size_ = 16;
    std::vector<GpuObject*> objects_;
    GpuVertexShader* colourVs_ = nullptr;
    GpuPixelShader* colourPs_ = nullptr;
    GpuVertexDeclaration* colourDecl_ = nullptr;
};

// Channel of a 0xAARRGGBB value.
inline int Channel(uint32_t argb, int shift)
{
    return int((argb >> shift) & 0xFF);
}

// True when every channel is within tolerance.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 2)
{
    for (int s = 0; s < 32; s += 8)
        if (std::abs(Channel(a, s) - Channel(b, s)) > tolerance)
            return false;
    return true;
}
