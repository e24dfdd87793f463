// The GPU device layer: the factory, adapter, outputs, swap chain, device and
// immediate context the renderer drives, one call for each thing it asks of
// the graphics API. Backends: OpenGL 4.5 core (gpu/gl/) and a null device
// without a GPU (gpu/null/). The platform object picks the backend.
//
// Ownership: every object is reference counted; an object handed out through
// an out-pointer carries one reference that the caller releases with
// Release(). Out-pointers are null after a failure.
//
// Threads: the Create* calls of Device are free-threaded. The DeviceContext
// belongs to one thread at a time: the thread that called Acquire() last, until
// it calls ReleaseOwnership(); the renderer's immediate-context lock serialises
// this. Map of a NO_OVERWRITE ring buffer may also run on other threads while
// the owner holds the context (it touches no API state).
#pragma once

#include "platform/gpu/gpu_types.h"

namespace gpu {

class Object {
public:
    virtual uint32_t AddRef() = 0;
    // Drops one reference; the object is gone when this returns 0.
    virtual uint32_t Release() = 0;

    // The backend's own record of the object, stored once by the backend that
    // made it under that backend's key, so that binds and draws find it
    // without a cross-cast. Null for a key other than the maker's.
    void* backend_part(const void* backend) const { return backend == backend_ ? part_ : nullptr; }
    void set_backend_part(const void* backend, void* part)
    {
        backend_ = backend;
        part_ = part;
    }

protected:
    virtual ~Object() = default;

private:
    const void* backend_ = nullptr;
    void* part_ = nullptr;
};

// ---- resources and views ----
class Resource : public Object {
public:
    virtual ResourceDimension GetDimension() const = 0;
};

class Buffer : public Resource {
public:
    virtual void GetDesc(BufferDesc* out) const = 0;
};

class Texture2D : public Resource {
public:
    virtual void GetDesc(Texture2DDesc* out) const = 0;
};

class Texture3D : public Resource {
public:
    virtual void GetDesc(Texture3DDesc* out) const = 0;
};

class View : public Object {
public:
    // Adds a reference to the viewed resource.
    virtual void GetResource(Resource** out) const = 0;
    // The description as completed at creation (format and ranges filled in).
    virtual void GetDesc(ViewDesc* out) const = 0;
};
class ShaderResourceView : public View {};
class RenderTargetView : public View {};
class DepthStencilView : public View {};
class UnorderedAccessView : public View {};

// ---- immutable state objects ----
class BlendState : public Object {
public:
    virtual void GetDesc(BlendDesc* out) const = 0;
};
class DepthStencilState : public Object {
public:
    virtual void GetDesc(DepthStencilDesc* out) const = 0;
};
class RasterizerState : public Object {
public:
    virtual void GetDesc(RasterizerDesc* out) const = 0;
};
class SamplerState : public Object {
public:
    virtual void GetDesc(SamplerDesc* out) const = 0;
};

// ---- shaders, input layouts, queries ----
// Shader bytes are a blob of the tag "GLSL" followed by GLSL 4.50 source for
// the stage of the Create call; anything else is refused with E_FAIL.
class VertexShader : public Object {};
class PixelShader : public Object {};
class GeometryShader : public Object {};
class ComputeShader : public Object {};
class InputLayout : public Object {};

class Query : public Object {
public:
    virtual QueryKind GetKind() const = 0;
};

class DeviceContext;
class Device;
class SwapChain;

// ---- DXGI side ----
class Output : public Object {
public:
    virtual HRESULT GetDesc(OutputDesc* out) = 0;
    // With `modes` null, stores the number of modes in *count. Otherwise
    // writes at most *count modes and stores how many were written.
    // Only 32-bit RGBA formats have modes; other formats list none.
    virtual HRESULT GetDisplayModeList(uint32_t format, uint32_t flags, uint32_t* count, ModeDesc* modes) = 0;
};

class Adapter : public Object {
public:
    // The description is the renderer's name of the GPU; before a device exists
    // it may be empty (the renderer then assumes a middle tier).
    virtual HRESULT GetDesc(AdapterDesc* out) = 0;
    // Outputs 0.. in display order; DXGI_ERROR_NOT_FOUND past the last one.
    virtual HRESULT EnumOutputs(uint32_t index, Output** out) = 0;
    // Creates the device and its immediate context at the first of `levels`
    // the backend reaches; fails with E_FAIL when it reaches none.
    virtual HRESULT CreateDevice(uint32_t flags, const uint32_t* levels, uint32_t level_count, Device** device,
                                 uint32_t* achieved_level, DeviceContext** context) = 0;
};

class Factory : public Object {
public:
    virtual HRESULT EnumAdapters(uint32_t index, Adapter** out) = 0;
    virtual HRESULT CreateSwapChain(Device* device, const SwapChainDesc* desc, SwapChain** out) = 0;
    virtual HRESULT MakeWindowAssociation(HWND window, uint32_t flags) = 0;
    // The whole rectangle of a monitor (not only its work area).
    virtual HRESULT GetMonitorInfo(HMONITOR monitor, Rect* full) = 0;
};

class SwapChain : public Object {
public:
    // Buffer 0 is the back buffer: an ordinary texture that can be copied and
    // bound as a render target.
    virtual HRESULT GetBuffer(uint32_t index, Texture2D** out) = 0;
    // Shows the back buffer. DXGI_ERROR_DEVICE_REMOVED when the device is lost
    // (GetDeviceRemovedReason then says why).
    virtual HRESULT Present(uint32_t sync_interval, uint32_t flags) = 0;
    virtual HRESULT SetFullscreenState(bool fullscreen, Output* target) = 0;
    virtual HRESULT GetFullscreenState(bool* fullscreen, Output** target) = 0;
    virtual HRESULT GetDesc(SwapChainDesc* out) = 0;
};

// ---- device ----
class Device : public Object {
public:
    // Free-threaded. `initial` holds one record per subresource (mip-major
    // within each array slice) or is null; immutable resources need it.
    virtual HRESULT CreateBuffer(const BufferDesc* desc, const SubresourceData* initial, Buffer** out) = 0;
    virtual HRESULT CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial, Texture2D** out) = 0;
    virtual HRESULT CreateTexture3D(const Texture3DDesc* desc, const SubresourceData* initial, Texture3D** out) = 0;
    // A null description views the whole resource in its own format.
    virtual HRESULT CreateShaderResourceView(Resource* resource, const ViewDesc* desc, ShaderResourceView** out) = 0;
    virtual HRESULT CreateRenderTargetView(Resource* resource, const ViewDesc* desc, RenderTargetView** out) = 0;
    virtual HRESULT CreateDepthStencilView(Resource* resource, const ViewDesc* desc, DepthStencilView** out) = 0;
    virtual HRESULT CreateUnorderedAccessView(Resource* resource, const ViewDesc* desc, UnorderedAccessView** out) = 0;
    virtual HRESULT CreateBlendState(const BlendDesc* desc, BlendState** out) = 0;
    virtual HRESULT CreateDepthStencilState(const DepthStencilDesc* desc, DepthStencilState** out) = 0;
    virtual HRESULT CreateRasterizerState(const RasterizerDesc* desc, RasterizerState** out) = 0;
    virtual HRESULT CreateSamplerState(const SamplerDesc* desc, SamplerState** out) = 0;
    // E_OUTOFMEMORY when memory ran out; E_FAIL when the bytes are no shader.
    virtual HRESULT CreateVertexShader(const void* bytes, size_t size, VertexShader** out) = 0;
    virtual HRESULT CreatePixelShader(const void* bytes, size_t size, PixelShader** out) = 0;
    virtual HRESULT CreateGeometryShader(const void* bytes, size_t size, GeometryShader** out) = 0;
    virtual HRESULT CreateComputeShader(const void* bytes, size_t size, ComputeShader** out) = 0;
    // Elements are matched to the vertex shader's inputs by semantic name and
    // index ("TEXCOORD1"); an input without an element fails the call.
    virtual HRESULT CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* vs_bytes,
                                      size_t vs_size, InputLayout** out) = 0;
    virtual HRESULT CreateQuery(QueryKind kind, Query** out) = 0;

    virtual uint32_t GetFeatureLevel() const = 0;
    // Whether dynamic constant buffers may be mapped with WRITE_NO_OVERWRITE
    // (and bound at an offset).
    virtual bool NoOverwriteConstantBuffers() const = 0;
    // S_OK while the device works, else the reason it was lost.
    virtual HRESULT GetDeviceRemovedReason() const = 0;
    // At most `frames` presented frames are queued before Present waits.
    virtual HRESULT SetMaximumFrameLatency(uint32_t frames) = 0;
    virtual void GetImmediateContext(DeviceContext** out) = 0;
};

// ---- immediate context ----
class DeviceContext : public Object {
public:
    // Makes the calling thread the owner (and the API context current on it);
    // runs the creation work other threads queued.
    virtual void Acquire() = 0;
    // The calling thread gives the context up.
    virtual void ReleaseOwnership() = 0;

    virtual void IASetPrimitiveTopology(uint32_t topology) = 0;
    virtual void IASetInputLayout(InputLayout* layout) = 0;
    virtual void IASetVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                                    const uint32_t* offsets) = 0;
    virtual void IASetIndexBuffer(Buffer* buffer, uint32_t format, uint32_t offset) = 0;

    virtual void VSSetShader(VertexShader* shader) = 0;
    virtual void PSSetShader(PixelShader* shader) = 0;
    virtual void GSSetShader(GeometryShader* shader) = 0;
    virtual void CSSetShader(ComputeShader* shader) = 0;
    virtual void VSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) = 0;
    virtual void PSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) = 0;
    virtual void CSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) = 0;
    virtual void VSSetSamplers(uint32_t start, uint32_t count, SamplerState* const* samplers) = 0;
    virtual void PSSetSamplers(uint32_t start, uint32_t count, SamplerState* const* samplers) = 0;
    virtual void CSSetSamplers(uint32_t start, uint32_t count, SamplerState* const* samplers) = 0;
    // first/num count 16-byte constants; null arrays bind whole buffers.
    virtual void VSSetConstantBuffers1(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* first,
                                       const uint32_t* num) = 0;
    virtual void PSSetConstantBuffers1(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* first,
                                       const uint32_t* num) = 0;
    virtual void CSSetConstantBuffers1(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* first,
                                       const uint32_t* num) = 0;
    virtual void CSSetUnorderedAccessViews(uint32_t start, uint32_t count, UnorderedAccessView* const* views,
                                           const uint32_t* initial_counts) = 0;

    virtual void OMSetRenderTargets(uint32_t count, RenderTargetView* const* targets, DepthStencilView* depth) = 0;
    // UAV slots start at `uav_start`, after the last colour target.
    virtual void OMSetRenderTargetsAndUnorderedAccessViews(uint32_t count, RenderTargetView* const* targets,
                                                           DepthStencilView* depth, uint32_t uav_start,
                                                           uint32_t uav_count, UnorderedAccessView* const* uavs,
                                                           const uint32_t* initial_counts) = 0;
    virtual void OMSetBlendState(BlendState* state, const float factor[4], uint32_t sample_mask) = 0;
    virtual void OMSetDepthStencilState(DepthStencilState* state, uint32_t stencil_ref) = 0;
    virtual void RSSetState(RasterizerState* state) = 0;
    virtual void RSSetViewports(uint32_t count, const Viewport* viewports) = 0;
    virtual void RSSetScissorRects(uint32_t count, const Rect* rects) = 0;

    virtual void Draw(uint32_t vertex_count, uint32_t start_vertex) = 0;
    virtual void DrawIndexed(uint32_t index_count, uint32_t start_index, int32_t base_vertex) = 0;
    virtual void DrawIndexedInstanced(uint32_t index_count_per_instance, uint32_t instance_count, uint32_t start_index,
                                      int32_t base_vertex, uint32_t start_instance) = 0;
    virtual void Dispatch(uint32_t x, uint32_t y, uint32_t z) = 0;

    // Clears ignore the viewport, the scissor and the write masks.
    virtual void ClearRenderTargetView(RenderTargetView* view, const float rgba[4]) = 0;
    virtual void ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) = 0;
    virtual void ClearUnorderedAccessViewUint(UnorderedAccessView* view, const uint32_t values[4]) = 0;
    virtual void ClearUnorderedAccessViewFloat(UnorderedAccessView* view, const float values[4]) = 0;

    // Dynamic resources: WRITE_DISCARD (fresh contents) or WRITE_NO_OVERWRITE
    // (the caller writes only bytes no queued draw reads). Staging resources:
    // READ, WRITE or READ_WRITE; with D3D11_MAP_FLAG_DO_NOT_WAIT a read whose
    // copy has not finished returns DXGI_ERROR_WAS_STILL_DRAWING.
    // Texture rows are tightly packed in the mapping (rows of blocks for
    // compressed formats), in the byte order of the format.
    virtual HRESULT Map(Resource* resource, uint32_t subresource, uint32_t type, uint32_t flags,
                        MappedSubresource* out) = 0;
    virtual void Unmap(Resource* resource, uint32_t subresource) = 0;
    virtual void UpdateSubresource(Resource* resource, uint32_t subresource, const Box* box, const void* data,
                                   uint32_t row_pitch, uint32_t depth_pitch) = 0;
    virtual void UpdateSubresource1(Resource* resource, uint32_t subresource, const Box* box, const void* data,
                                    uint32_t row_pitch, uint32_t depth_pitch, uint32_t copy_flags) = 0;
    virtual void CopyResource(Resource* dst, Resource* src) = 0;
    virtual void CopySubresourceRegion(Resource* dst, uint32_t dst_subresource, uint32_t x, uint32_t y, uint32_t z,
                                       Resource* src, uint32_t src_subresource, const Box* src_box) = 0;
    virtual void GenerateMips(ShaderResourceView* view) = 0;

    virtual void Begin(Query* query) = 0;
    virtual void End(Query* query) = 0;
    // S_OK with the result written (occlusion: 8 bytes of samples; event: a
    // 4-byte true), S_FALSE while it is not there yet.
    virtual HRESULT GetData(Query* query, void* out, uint32_t size, uint32_t flags) = 0;
    virtual void Flush() = 0;
    // Unbinds everything and restores the default states.
    virtual void ClearState() = 0;
};

// ---- platforms: who provides the window and the API context ----
class Platform {
public:
    virtual ~Platform() = default;
    virtual HRESULT CreateFactory(Factory** out) = 0;
    // True when the platform presents into the window layer's main window,
    // which has to exist before the device is created (the renderer makes it
    // with os_create_window). Headless platforms and those with a window of
    // their own answer false.
    virtual bool uses_main_window() const { return false; }
};

HRESULT CreateDXGIFactory(Platform& platform, Factory** out);
HRESULT D3D11CreateDevice(Adapter* adapter, uint32_t flags, const uint32_t* levels, uint32_t level_count,
                          Device** device, uint32_t* achieved_level, DeviceContext** context);

// The names the renderer's records use.
using IDXGIFactory = Factory;
using IDXGIAdapter = Adapter;
using IDXGIOutput = Output;
using IDXGISwapChain = SwapChain;
using ID3D11Device1 = Device;
using ID3D11DeviceContext1 = DeviceContext;
using ID3D11Resource = Resource;
using ID3D11Buffer = Buffer;
using ID3D11Texture2D = Texture2D;
using ID3D11Texture3D = Texture3D;
using ID3D11ShaderResourceView = ShaderResourceView;
using ID3D11RenderTargetView = RenderTargetView;
using ID3D11DepthStencilView = DepthStencilView;
using ID3D11UnorderedAccessView = UnorderedAccessView;
using ID3D11BlendState = BlendState;
using ID3D11DepthStencilState = DepthStencilState;
using ID3D11RasterizerState = RasterizerState;
using ID3D11SamplerState = SamplerState;
using ID3D11VertexShader = VertexShader;
using ID3D11PixelShader = PixelShader;
using ID3D11GeometryShader = GeometryShader;
using ID3D11ComputeShader = ComputeShader;
using ID3D11InputLayout = InputLayout;
using ID3D11Query = Query;

}  // namespace gpu
