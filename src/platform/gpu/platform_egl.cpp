// The headless platform: an EGL display on Mesa's surfaceless platform and one
// OpenGL 4.5 core context without a surface (all drawing goes to FBOs).
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

#include "platform/gpu/gl/gl_platform.h"
#include "platform/gpu/gpu_gl.h"

namespace gpu {

namespace {

bool has_extension(const char* list, const char* name)
{
    if (list == nullptr) {
        return false;
    }
    const size_t n = std::strlen(name);
    for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + n, name)) {
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) {
            return true;
        }
    }
    return false;
}

class EglPlatform final : public GlPlatform {
public:
    explicit EglPlatform(EGLDisplay display) : display_(display) {}
    // The display stays initialised: EGL hands every caller in the process the
    // same display for the same platform, so terminating it here would pull it
    // from under any other user (and Mesa frees part of its driver state only
    // at process exit then).
    ~EglPlatform() override
    {
        destroy_context();
        eglReleaseThread();
    }

    bool create_context() override
    {
        if (context_ != EGL_NO_CONTEXT) {
            return make_current();
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            return false;
        }
        const char* ext = eglQueryString(display_, EGL_EXTENSIONS);
        if (!has_extension(ext, "EGL_KHR_surfaceless_context")) {
            return false;
        }
        // No config is needed without a surface when the display allows it.
        EGLConfig config = EGL_NO_CONFIG_KHR;
        if (!has_extension(ext, "EGL_KHR_no_config_context")) {
            const EGLint attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
            EGLint n = 0;
            if (!eglChooseConfig(display_, attrs, &config, 1, &n) || n < 1) {
                return false;
            }
        }
        const bool robust = has_extension(ext, "EGL_EXT_create_context_robustness");
        const EGLint robust_attrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                       4,
                                       EGL_CONTEXT_MINOR_VERSION,
                                       5,
                                       EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                       EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                       EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY,
                                       EGL_LOSE_CONTEXT_ON_RESET,
                                       EGL_NONE};
        const EGLint plain_attrs[] = {
            EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        if (robust) {
            context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, robust_attrs);
        }
        if (context_ == EGL_NO_CONTEXT) {
            context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, plain_attrs);
        }
        return context_ != EGL_NO_CONTEXT && make_current();
    }

    void destroy_context() override
    {
        if (context_ == EGL_NO_CONTEXT) {
            return;
        }
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        context_ = EGL_NO_CONTEXT;
    }

    bool make_current() override
    {
        return context_ != EGL_NO_CONTEXT && eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    }

    void release_current() override { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

    std::vector<GlOutputInfo> outputs() override { return {}; }

    void swap(HWND, uint32_t) override {}

private:
    EGLDisplay display_;
    EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace

std::unique_ptr<Platform> create_egl_platform()
{
    const char* client_ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!has_extension(client_ext, "EGL_MESA_platform_surfaceless")) {
        return nullptr;
    }
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_display == nullptr) {
        return nullptr;
    }
    EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        return nullptr;
    }
    return std::make_unique<EglPlatform>(display);
}

}  // namespace gpu
