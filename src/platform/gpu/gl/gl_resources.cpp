// Formats, storage and lifetime of the OpenGL backend's resources and views.
#include <cstring>

#include "platform/gpu/gl/gl_objects.h"
#include "platform/gpu/gpu_types.h"

namespace gpu {

namespace {

// Block-compressed internal formats (S3TC is an extension with no core name).
constexpr GLenum gl_dxt1_rgba = 0x83F1;
constexpr GLenum gl_dxt3 = 0x83F2;
constexpr GLenum gl_dxt5 = 0x83F3;
constexpr GLenum gl_srgb_dxt1_rgba = 0x8C4D;
constexpr GLenum gl_srgb_dxt3 = 0x8C4E;
constexpr GLenum gl_srgb_dxt5 = 0x8C4F;

struct FormatEntry {
    uint32_t dxgi;
    GlFormat gl;
};

constexpr FormatEntry gl_formats[] = {
    {DXGI_FORMAT_R32G32B32A32_FLOAT, {GL_RGBA32F, GL_RGBA, GL_FLOAT, false, false}},
    {DXGI_FORMAT_R32G32B32_FLOAT, {GL_RGB32F, GL_RGB, GL_FLOAT, false, false}},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false, false}},
    {DXGI_FORMAT_R16G16B16A16_SNORM, {GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, false, false}},
    {DXGI_FORMAT_R16G16B16A16_SINT, {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, false, false}},
    {DXGI_FORMAT_R32G32_FLOAT, {GL_RG32F, GL_RG, GL_FLOAT, false, false}},
    {DXGI_FORMAT_R10G10B10A2_UNORM, {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, false, false}},
    {DXGI_FORMAT_R11G11B10_FLOAT, {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, false, false}},
    {DXGI_FORMAT_R8G8B8A8_TYPELESS, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, false}},
    {DXGI_FORMAT_R8G8B8A8_UNORM, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, false}},
    {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, false, false}},
    {DXGI_FORMAT_R8G8B8A8_UINT, {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, false, false}},
    {DXGI_FORMAT_R16G16_FLOAT, {GL_RG16F, GL_RG, GL_HALF_FLOAT, false, false}},
    {DXGI_FORMAT_R16G16_UNORM, {GL_RG16, GL_RG, GL_UNSIGNED_SHORT, false, false}},
    {DXGI_FORMAT_R16G16_SNORM, {GL_RG16_SNORM, GL_RG, GL_SHORT, false, false}},
    {DXGI_FORMAT_R16G16_SINT, {GL_RG16I, GL_RG_INTEGER, GL_SHORT, false, false}},
    {DXGI_FORMAT_R32_TYPELESS, {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false, false}},
    {DXGI_FORMAT_D32_FLOAT, {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false, false}},
    {DXGI_FORMAT_R32_FLOAT, {GL_R32F, GL_RED, GL_FLOAT, false, false}},
    {DXGI_FORMAT_R32_UINT, {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, false, false}},
    {DXGI_FORMAT_R24G8_TYPELESS, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, false}},
    {DXGI_FORMAT_D24_UNORM_S8_UINT, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, false}},
    {DXGI_FORMAT_R24_UNORM_X8_TYPELESS, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, false}},
    {DXGI_FORMAT_X24_TYPELESS_G8_UINT, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, false}},
    {DXGI_FORMAT_R8G8_UNORM, {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false, false}},
    {DXGI_FORMAT_R16_TYPELESS, {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false, false}},
    {DXGI_FORMAT_R16_FLOAT, {GL_R16F, GL_RED, GL_HALF_FLOAT, false, false}},
    {DXGI_FORMAT_D16_UNORM, {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false, false}},
    {DXGI_FORMAT_R16_UNORM, {GL_R16, GL_RED, GL_UNSIGNED_SHORT, false, false}},
    {DXGI_FORMAT_R16_UINT, {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, false, false}},
    {DXGI_FORMAT_R8_UNORM, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, false}},
    {DXGI_FORMAT_A8_UNORM, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, true}},
    {DXGI_FORMAT_BC1_TYPELESS, {gl_dxt1_rgba, 0, 0, true, false}},
    {DXGI_FORMAT_BC1_UNORM, {gl_dxt1_rgba, 0, 0, true, false}},
    {DXGI_FORMAT_BC1_UNORM_SRGB, {gl_srgb_dxt1_rgba, 0, 0, true, false}},
    {DXGI_FORMAT_BC2_TYPELESS, {gl_dxt3, 0, 0, true, false}},
    {DXGI_FORMAT_BC2_UNORM, {gl_dxt3, 0, 0, true, false}},
    {DXGI_FORMAT_BC2_UNORM_SRGB, {gl_srgb_dxt3, 0, 0, true, false}},
    {DXGI_FORMAT_BC3_TYPELESS, {gl_dxt5, 0, 0, true, false}},
    {DXGI_FORMAT_BC3_UNORM, {gl_dxt5, 0, 0, true, false}},
    {DXGI_FORMAT_BC3_UNORM_SRGB, {gl_srgb_dxt5, 0, 0, true, false}},
    {DXGI_FORMAT_BC5_TYPELESS, {GL_COMPRESSED_RG_RGTC2, 0, 0, true, false}},
    {DXGI_FORMAT_BC5_UNORM, {GL_COMPRESSED_RG_RGTC2, 0, 0, true, false}},
    {DXGI_FORMAT_B5G5R5A1_UNORM, {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, false}},
    {DXGI_FORMAT_B8G8R8A8_UNORM, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, false}},
    {DXGI_FORMAT_B8G8R8A8_TYPELESS, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, false}},
    {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, false, false}},
    {DXGI_FORMAT_BC6H_TYPELESS, {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0, true, false}},
    {DXGI_FORMAT_BC6H_UF16, {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0, true, false}},
    {DXGI_FORMAT_BC7_TYPELESS, {GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, true, false}},
    {DXGI_FORMAT_BC7_UNORM, {GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, true, false}},
    {DXGI_FORMAT_BC7_UNORM_SRGB, {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 0, 0, true, false}},
};

}  // namespace

bool gl_format(uint32_t dxgi, GlFormat* out)
{
    for (const FormatEntry& e : gl_formats) {
        if (e.dxgi == dxgi) {
            *out = e.gl;
            return true;
        }
    }
    return false;
}

void GlResourceCore::realize(const std::vector<std::vector<uint8_t>>& initial)
{
    if (dim == ResourceDimension::buffer) {
        glCreateBuffers(1, &buffer);
        buffer_serial = gl_serial();
        GLbitfield flags = 0;
        GLbitfield map = 0;
        switch (usage) {
            case D3D11_USAGE_DEFAULT:
                flags = GL_DYNAMIC_STORAGE_BIT;
                break;
            case D3D11_USAGE_DYNAMIC:
                // Mapped once for the buffer's life: a NO_OVERWRITE map is a
                // pointer with no GL call, so job threads may write.
                map = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
                flags = map | GL_DYNAMIC_STORAGE_BIT;
                break;
            case D3D11_USAGE_STAGING:
                map = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
                flags = map | GL_CLIENT_STORAGE_BIT | GL_DYNAMIC_STORAGE_BIT;
                break;
            default:
                break;
        }
        const std::vector<uint8_t> zeros(initial.empty() ? width : 0, 0);
        glNamedBufferStorage(buffer, width, initial.empty() ? zeros.data() : initial[0].data(), flags);
        if (map != 0) {
            mapping = static_cast<uint8_t*>(glMapNamedBufferRange(buffer, 0, width, map));
        }
        return;
    }
    if (usage == D3D11_USAGE_STAGING) {
        // Staging textures are bytes in a pixel buffer: every subresource
        // tightly packed, one after the other.
        size_t total = 0;
        offsets.resize(sub_count());
        for (uint32_t s = 0; s < sub_count(); ++s) {
            offsets[s] = total;
            total += layout(s).size;
        }
        glCreateBuffers(1, &buffer);
        buffer_serial = gl_serial();
        const GLbitfield map = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        std::vector<uint8_t> bytes(total, 0);
        for (uint32_t s = 0; s < initial.size() && s < sub_count(); ++s) {
            std::memcpy(bytes.data() + offsets[s], initial[s].data(), initial[s].size());
        }
        glNamedBufferStorage(buffer, static_cast<GLsizeiptr>(total), bytes.data(),
                             map | GL_CLIENT_STORAGE_BIT | GL_DYNAMIC_STORAGE_BIT);
        mapping = static_cast<uint8_t*>(glMapNamedBufferRange(buffer, 0, static_cast<GLsizeiptr>(total), map));
        swizzle.assign(sub_count(), 0);
        return;
    }
    GlFormat f{};
    gl_format(format, &f);
    target = dim == ResourceDimension::texture3d ? GL_TEXTURE_3D
             : array_size == 1                   ? GL_TEXTURE_2D
                                                 : GL_TEXTURE_2D_ARRAY;
    glCreateTextures(target, 1, &texture);
    if (target == GL_TEXTURE_2D) {
        glTextureStorage2D(texture, static_cast<GLsizei>(mips), f.internal, static_cast<GLsizei>(width),
                           static_cast<GLsizei>(height));
    } else {
        glTextureStorage3D(texture, static_cast<GLsizei>(mips), f.internal, static_cast<GLsizei>(width),
                           static_cast<GLsizei>(height),
                           static_cast<GLsizei>(target == GL_TEXTURE_3D ? depth : array_size));
    }
    if (f.alpha_only) {
        const GLint swz[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
        glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, swz);
    }
    if (usage == D3D11_USAGE_DYNAMIC) {
        size_t total = 0;
        offsets.resize(sub_count());
        for (uint32_t s = 0; s < sub_count(); ++s) {
            offsets[s] = total;
            total += layout(s).size;
        }
        shadow.assign(total, 0);
    }
    for (uint32_t s = 0; s < initial.size() && s < sub_count(); ++s) {
        const SubresourceLayout l = layout(s);
        upload(s, Box{0, 0, 0, l.width, l.height, l.depth}, initial[s].data());
        if (!shadow.empty()) {
            std::memcpy(shadow.data() + offsets[s], initial[s].data(), initial[s].size());
        }
    }
}

void GlResourceCore::upload(uint32_t sub, const Box& box, const uint8_t* tight)
{
    GlFormat f{};
    gl_format(format, &f);
    const GLint level = static_cast<GLint>(sub % mips);
    const GLint layer = static_cast<GLint>(sub / mips);
    const GLsizei w = static_cast<GLsizei>(box.right - box.left);
    const GLsizei h = static_cast<GLsizei>(box.bottom - box.top);
    const GLsizei d = static_cast<GLsizei>(box.back - box.front);
    const GLint z = target == GL_TEXTURE_3D ? static_cast<GLint>(box.front) : layer;
    std::vector<uint8_t> reordered;
    if (f.type == GL_UNSIGNED_INT_24_8) {
        reordered.resize(static_cast<size_t>(w) * h * d * 4);
        std::memcpy(reordered.data(), tight, reordered.size());
        d24s8_to_gl(reordered.data(), reordered.size() / 4);
        tight = reordered.data();
    }
    if (f.compressed) {
        FormatInfo info{};
        format_info(format, &info);
        const size_t size = static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4) * info.block_bytes * d;
        if (target == GL_TEXTURE_2D) {
            glCompressedTextureSubImage2D(texture, level, static_cast<GLint>(box.left), static_cast<GLint>(box.top), w,
                                          h, f.internal, static_cast<GLsizei>(size), tight);
        } else {
            glCompressedTextureSubImage3D(texture, level, static_cast<GLint>(box.left), static_cast<GLint>(box.top), z,
                                          w, h, d, f.internal, static_cast<GLsizei>(size), tight);
        }
        return;
    }
    if (target == GL_TEXTURE_2D) {
        glTextureSubImage2D(texture, level, static_cast<GLint>(box.left), static_cast<GLint>(box.top), w, h, f.format,
                            f.type, tight);
    } else {
        glTextureSubImage3D(texture, level, static_cast<GLint>(box.left), static_cast<GLint>(box.top), z, w, h, d,
                            f.format, f.type, tight);
    }
}

void d24s8_to_gl(uint8_t* words, size_t count)
{
    // Ours: depth in the low 24 bits, stencil in the high byte; GL's packed
    // 24_8 has depth high and stencil low.
    for (size_t i = 0; i < count; ++i) {
        uint32_t v = 0;
        std::memcpy(&v, words + 4 * i, 4);
        v = (v << 8) | (v >> 24);
        std::memcpy(words + 4 * i, &v, 4);
    }
}

void d24s8_from_gl(uint8_t* words, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint32_t v = 0;
        std::memcpy(&v, words + 4 * i, 4);
        v = (v >> 8) | (v << 24);
        std::memcpy(words + 4 * i, &v, 4);
    }
}

GlResourceCore::~GlResourceCore()
{
    const GLuint tex = texture;
    const GLuint buf = buffer;
    GLsync sync = fence;
    GlCore* c = core.get();  // alive while its queue runs
    core->run([c, tex, buf, sync] {
        if (sync != nullptr) {
            glDeleteSync(sync);
        }
        if (tex != 0) {
            if (c->object_deleted) {
                c->object_deleted(GL_TEXTURE, tex);
            }
            glDeleteTextures(1, &tex);
        }
        if (buf != 0) {
            glDeleteBuffers(1, &buf);  // also ends a persistent mapping
        }
    });
}

GlViewCore::~GlViewCore()
{
    const GLuint tex = view_texture;
    if (tex != 0) {
        GlCore* c = res->core.get();
        res->core->run([c, tex] {
            if (c->object_deleted) {
                c->object_deleted(GL_TEXTURE, tex);
            }
            glDeleteTextures(1, &tex);
        });
    }
    resource->Release();
}

GlProgramCore::GlProgramCore(std::shared_ptr<GlCore> c) : core(std::move(c))
{
    serial = gl_serial();
}

GlProgramCore::~GlProgramCore()
{
    GlCore* c = core.get();
    const uint64_t id = serial;
    const GLuint p = program;
    core->run([c, id, p] {
        if (c->program_deleted) {
            c->program_deleted(id);
        }
        if (p != 0) {
            glDeleteProgram(p);
        }
    });
}

GlInputLayout::~GlInputLayout()
{
    std::vector<GLuint> vaos;
    for (const auto& a : arrays) {
        vaos.push_back(a.vao);
    }
    if (!vaos.empty()) {
        GlCore* c = core.get();
        core->run([c, vaos] {
            if (c->object_deleted) {
                for (const GLuint vao : vaos) {
                    c->object_deleted(GL_VERTEX_ARRAY, vao);
                }
            }
            glDeleteVertexArrays(static_cast<GLsizei>(vaos.size()), vaos.data());
        });
    }
}

GlSampler::~GlSampler()
{
    const GLuint s = sampler;
    if (s != 0) {
        GlCore* c = core.get();
        core->run([c, s] {
            if (c->object_deleted) {
                c->object_deleted(GL_SAMPLER, s);
            }
            glDeleteSamplers(1, &s);
        });
    }
}

GlQuery::~GlQuery()
{
    const GLuint q = query;
    GLsync sync = fence;
    core->run([q, sync] {
        if (q != 0) {
            glDeleteQueries(1, &q);
        }
        if (sync != nullptr) {
            glDeleteSync(sync);
        }
    });
}

}  // namespace gpu
