// A GPU device that hands every call on to another one (and owns it): the base of the test
// and benchmark devices that watch what the render device sends to the GPU layer.
#pragma once

#include "platform/gpu/GpuDevice.h"

#include <vector>

// Each override here passes its arguments on unchanged and returns what the inner device returns.
// The class keeps no copy of states, statistics or resources, so a getter reports the inner
// device's view. A derived class overrides the calls it wants to watch and still has to forward
// them, or they do not reach the inner device. It sees calls made through this object only, not
// those the inner device makes on itself.
class ForwardingGpuDevice : public GpuDevice
{
public:
    // Takes ownership. The pointer has to be non-null, since no forwarding call checks it, and has
    // to come from new to match the delete below.
    explicit ForwardingGpuDevice(GpuDevice* inner) : inner_(inner) {}
    // The destructor of a derived class runs before this one, so it can still use inner_, for
    // example to release resources it created there.
    ~ForwardingGpuDevice() override { delete inner_; }
    // A copy would hold the same inner_ and delete it a second time.
    ForwardingGpuDevice(const ForwardingGpuDevice&) = delete;
    ForwardingGpuDevice& operator=(const ForwardingGpuDevice&) = delete;

    // Ownership stays here. Calls made on the result go around the overrides of a derived class,
    // so it does not notice them.
    GpuDevice* Inner() const { return inner_; }

    void GetDeviceCaps(GpuCaps* caps) const override { inner_->GetDeviceCaps(caps); }
    uint32_t GetAdapterModeCount(GpuFormat format) const override
    {
        return inner_->GetAdapterModeCount(format);
    }
    GpuResult EnumAdapterModes(GpuFormat format, uint32_t index, GpuDisplayMode* mode) const override
    {
        return inner_->EnumAdapterModes(format, index, mode);
    }
    GpuResult GetAdapterDisplayMode(GpuDisplayMode* mode) const override
    {
        return inner_->GetAdapterDisplayMode(mode);
    }
    GpuResult CheckDeviceFormat(uint32_t usage, GpuResourceType type, GpuFormat format) const override
    {
        return inner_->CheckDeviceFormat(usage, type, format);
    }
    GpuResult CheckDepthStencilMatch(GpuFormat target, GpuFormat depth) const override
    {
        return inner_->CheckDepthStencilMatch(target, depth);
    }
    GpuResult TestCooperativeLevel() override { return inner_->TestCooperativeLevel(); }
    // The inner device gets the caller's own structure, so whatever it writes there is seen by the
    // caller.
    GpuResult Reset(GpuPresentParameters* params) override { return inner_->Reset(params); }
    GpuResult Present() override { return inner_->Present(); }
    GpuResult BeginScene() override { return inner_->BeginScene(); }
    GpuResult EndScene() override { return inner_->EndScene(); }
    // The reference comes from the inner device, which this object deletes, so do not keep it
    // longer than the wrapper.
    const GpuPresentParameters& GetPresentParameters() const override
    {
        return inner_->GetPresentParameters();
    }
    // Names the wrapped back end, so the wrapper cannot be told apart by name.
    const char* GetBackEndName() const override { return inner_->GetBackEndName(); }
    // What a caller does through the returned control does not pass through this class.
    GpuNullControl* GetNullControl() override { return inner_->GetNullControl(); }
    void SetForceAllDirty(bool force) override { inner_->SetForceAllDirty(force); }
    // There is no cache at this level to invalidate; the inner device has to act on it.
    void InvalidateStateCache() override { inner_->InvalidateStateCache(); }
    const GpuStats& GetStats() const override { return inner_->GetStats(); }
    void ResetStats() override { inner_->ResetStats(); }

    // The new texture is the inner device's object and is not wrapped. It can therefore be given
    // to SetTexture here and handed on without translation; the other create calls work the same
    // way.
    GpuResult CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, GpuFormat format,
                            GpuPool pool, GpuTexture** texture) override
    {
        return inner_->CreateTexture(w, h, levels, usage, format, pool, texture);
    }
    GpuResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, GpuFormat format,
                                GpuPool pool, GpuCubeTexture** texture) override
    {
        return inner_->CreateCubeTexture(edge, levels, usage, format, pool, texture);
    }
    GpuResult CreateRenderTarget(uint32_t w, uint32_t h, GpuFormat format, GpuMultisampleType ms, uint32_t q,
                                 bool lockable, GpuSurface** surface) override
    {
        return inner_->CreateRenderTarget(w, h, format, ms, q, lockable, surface);
    }
    GpuResult CreateDepthStencilSurface(uint32_t w, uint32_t h, GpuFormat format, GpuMultisampleType ms,
                                        uint32_t q, bool discard, GpuSurface** surface) override
    {
        return inner_->CreateDepthStencilSurface(w, h, format, ms, q, discard, surface);
    }
    GpuResult CreateOffscreenPlainSurface(uint32_t w, uint32_t h, GpuFormat format, GpuPool pool,
                                          GpuSurface** surface) override
    {
        return inner_->CreateOffscreenPlainSurface(w, h, format, pool, surface);
    }
    // Later calls on the buffer itself, such as filling it, are not calls on the device and are
    // not seen here.
    GpuResult CreateVertexBuffer(uint32_t length, uint32_t usage, GpuPool pool,
                                 GpuVertexBuffer** buffer) override
    {
        return inner_->CreateVertexBuffer(length, usage, pool, buffer);
    }
    GpuResult CreateIndexBuffer(uint32_t length, uint32_t usage, GpuFormat format, GpuPool pool,
                                GpuIndexBuffer** buffer) override
    {
        return inner_->CreateIndexBuffer(length, usage, format, pool, buffer);
    }
    // No element count is passed, so the array has to mark its own end.
    GpuResult CreateVertexDeclaration(const GpuVertexElement* elements,
                                      GpuVertexDeclaration** declaration) override
    {
        return inner_->CreateVertexDeclaration(elements, declaration);
    }
    // The length counts 32-bit words and not bytes.
    GpuResult CreateVertexShader(const uint32_t* code, size_t words, GpuVertexShader** shader) override
    {
        return inner_->CreateVertexShader(code, words, shader);
    }
    GpuResult CreatePixelShader(const uint32_t* code, size_t words, GpuPixelShader** shader) override
    {
        return inner_->CreatePixelShader(code, words, shader);
    }

    GpuResult GetBackBuffer(uint32_t chain, uint32_t index, GpuSurface** surface) override
    {
        return inner_->GetBackBuffer(chain, index, surface);
    }
    GpuResult GetDepthStencilSurface(GpuSurface** surface) override
    {
        return inner_->GetDepthStencilSurface(surface);
    }
    GpuResult GetRenderTarget(uint32_t index, GpuSurface** surface) override
    {
        return inner_->GetRenderTarget(index, surface);
    }
    GpuResult SetRenderTarget(uint32_t index, GpuSurface* surface) override
    {
        return inner_->SetRenderTarget(index, surface);
    }
    GpuResult SetDepthStencilSurface(GpuSurface* surface) override
    {
        return inner_->SetDepthStencilSurface(surface);
    }
    GpuResult StretchRect(GpuSurface* s, const GpuRect* sr, GpuSurface* d, const GpuRect* dr,
                          GpuTextureFilterType f) override
    {
        return inner_->StretchRect(s, sr, d, dr, f);
    }
    GpuResult GetRenderTargetData(GpuSurface* target, GpuSurface* dest) override
    {
        return inner_->GetRenderTargetData(target, dest);
    }
    GpuResult ReadSurface(GpuSurface* surface, std::vector<uint8_t>* pixels) override
    {
        return inner_->ReadSurface(surface, pixels);
    }

    // Nothing is compared here: setting a value that is already set is forwarded too, so a derived
    // class sees the request before the inner device can drop it as redundant.
    GpuResult SetRenderState(GpuRenderStateType state, uint32_t value) override
    {
        return inner_->SetRenderState(state, value);
    }
    // Asks the inner device each time, so a value set through Inner() is reported as well.
    uint32_t GetRenderState(GpuRenderStateType state) const override { return inner_->GetRenderState(state); }
    GpuResult SetSamplerState(uint32_t stage, GpuSamplerStateType type, uint32_t value) override
    {
        return inner_->SetSamplerState(stage, type, value);
    }
    uint32_t GetSamplerState(uint32_t stage, GpuSamplerStateType type) const override
    {
        return inner_->GetSamplerState(stage, type);
    }
    // The base type lets one call take both plain and cube textures.
    GpuResult SetTexture(uint32_t stage, GpuBaseTexture* texture) override
    {
        return inner_->SetTexture(stage, texture);
    }
    GpuBaseTexture* GetTexture(uint32_t stage) const override { return inner_->GetTexture(stage); }
    GpuResult SetStreamSource(uint32_t stream, GpuVertexBuffer* buffer, uint32_t offset,
                              uint32_t stride) override
    {
        return inner_->SetStreamSource(stream, buffer, offset, stride);
    }
    GpuResult SetStreamSourceFreq(uint32_t stream, uint32_t setting) override
    {
        return inner_->SetStreamSourceFreq(stream, setting);
    }
    GpuResult SetIndices(GpuIndexBuffer* buffer) override { return inner_->SetIndices(buffer); }
    GpuResult SetVertexDeclaration(GpuVertexDeclaration* declaration) override
    {
        return inner_->SetVertexDeclaration(declaration);
    }
    GpuResult SetVertexShader(GpuVertexShader* shader) override { return inner_->SetVertexShader(shader); }
    GpuResult SetPixelShader(GpuPixelShader* shader) override { return inner_->SetPixelShader(shader); }
    // A register is four floats, so the data has to hold 4 * count values: count 2 from start 6
    // covers registers 6 and 7 and reads eight floats.
    GpuResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override
    {
        return inner_->SetVertexShaderConstantF(start, data, count);
    }
    GpuResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override
    {
        return inner_->SetPixelShaderConstantF(start, data, count);
    }
    GpuResult GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) const override
    {
        return inner_->GetVertexShaderConstantF(start, data, count);
    }
    GpuResult GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) const override
    {
        return inner_->GetPixelShaderConstantF(start, data, count);
    }
    GpuResult SetViewport(const GpuViewport& viewport) override { return inner_->SetViewport(viewport); }
    GpuResult GetViewport(GpuViewport* viewport) const override { return inner_->GetViewport(viewport); }
    GpuResult SetScissorRect(const GpuRect& rect) override { return inner_->SetScissorRect(rect); }
    GpuResult GetScissorRect(GpuRect* rect) const override { return inner_->GetScissorRect(rect); }
    GpuResult Clear(uint32_t count, const GpuRect* rects, uint32_t flags, GpuColour colour, float z,
                    uint32_t stencil) override
    {
        return inner_->Clear(count, rects, flags, colour, z, stencil);
    }
    // The three draw calls are forwarded separately and none goes through another, so a derived
    // class that counts draws has to override all three.
    GpuResult DrawPrimitive(GpuPrimitiveType type, uint32_t start, uint32_t count) override
    {
        return inner_->DrawPrimitive(type, start, count);
    }
    GpuResult DrawIndexedPrimitive(GpuPrimitiveType type, int32_t base, uint32_t minIndex, uint32_t vertices,
                                   uint32_t start, uint32_t count) override
    {
        return inner_->DrawIndexedPrimitive(type, base, minIndex, vertices, start, count);
    }
    // The vertices come from the caller's memory and not from a bound buffer. Only the pointer is
    // passed on, so the memory has to stay valid during the call.
    GpuResult DrawPrimitiveUP(GpuPrimitiveType type, uint32_t count, const void* vertices,
                              uint32_t stride) override
    {
        return inner_->DrawPrimitiveUP(type, count, vertices, stride);
    }

protected:
    // Owned and deleted by the destructor. Derived classes can reach it, and one that replaces the
    // pointer takes over deleting the old device.
    GpuDevice* inner_;
};
