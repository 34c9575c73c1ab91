// Direct3D 11 on Windows, through the toolkit's DirectX 11 renderer: on the
// graphics card when it has a driver, else on WARP, the software rasterizer
// every Windows 10 and 11 has (Remote Desktop and virtual machines included).
// OpenGL 3.0, then any OpenGL, remain behind it.
#include <d3d11.h>
#include <dxgi.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <backends/imgui_impl_dx11.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include <iterator>

#include "system/renderer.hpp"

namespace salvane {

namespace {

template <typename T>
void release(T*& p) {
    if (p != nullptr) p->Release();
    p = nullptr;
}

class D3D11Renderer final : public Renderer {
public:
    explicit D3D11Renderer(GLFWwindow* window) { window_ = window; }
    ~D3D11Renderer() override {
        if (started_) ImGui_ImplDX11_Shutdown();
        if (platform_) ImGui_ImplGlfw_Shutdown();
        release(target_);
        release(swap_chain_);
        release(context_);
        release(device_);
        glfwDestroyWindow(window_);
    }
    D3D11Renderer(const D3D11Renderer&) = delete;
    D3D11Renderer& operator=(const D3D11Renderer&) = delete;

    // A device and swap chain on the hardware, else on WARP. The toolkit's
    // shaders need feature level 10.0.
    bool start() {
        DXGI_SWAP_CHAIN_DESC sd{};
        sd.BufferCount = 2;
        sd.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        sd.OutputWindow = glfwGetWin32Window(window_);
        sd.SampleDesc.Count = 1;
        sd.Windowed = TRUE;
        sd.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                            D3D_FEATURE_LEVEL_10_0};
        // Loaded here rather than imported, so that a system without it
        // (or a test that takes it away) still opens the window on OpenGL.
        const HMODULE d3d11 = LoadLibraryW(L"d3d11.dll");
        if (d3d11 == nullptr) return false;
        const auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE_AND_SWAP_CHAIN>(
            reinterpret_cast<void (*)()>(GetProcAddress(d3d11, "D3D11CreateDeviceAndSwapChain")));
        if (create == nullptr) return false;
        bool created = false;
        for (const D3D_DRIVER_TYPE type : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
            if (SUCCEEDED(create(
                    nullptr, type, nullptr, 0, levels, static_cast<UINT>(std::size(levels)),
                    D3D11_SDK_VERSION, &sd, &swap_chain_, &device_, &level_, &context_))) {
                created = true;
                name_ = type == D3D_DRIVER_TYPE_HARDWARE ? "Direct3D 11" : "Direct3D 11 (WARP)";
                break;
            }
        }
        return created && make_target();
    }

    // The toolkit's layers set up on the window and the device.
    bool start_toolkit() override {
        platform_ = ImGui_ImplGlfw_InitForOther(window_, false);
        started_ = platform_ && ImGui_ImplDX11_Init(device_, context_);
        return started_;
    }

    const char* name() const override { return name_; }
    int max_texture_side() const override {
        return level_ >= D3D_FEATURE_LEVEL_11_0 ? D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION : 8192;
    }
    // The shaders are compiled here (D3DCompile): false where they cannot be.
    bool create_device_objects() override { return ImGui_ImplDX11_CreateDeviceObjects(); }
    void recreate_fonts() override {
        ImGui_ImplDX11_InvalidateDeviceObjects();
        ImGui_ImplDX11_CreateDeviceObjects();
    }
    void new_frame() override { ImGui_ImplDX11_NewFrame(); }
    void present(ImDrawData& data, int width, int height) override {
        if (width <= 0 || height <= 0) return;  // minimised
        if (width != width_ || height != height_) {
            // the window's new size: buffers of that size
            release(target_);
            swap_chain_->ResizeBuffers(0, static_cast<UINT>(width), static_cast<UINT>(height),
                                       DXGI_FORMAT_UNKNOWN, 0);
            if (!make_target()) return;
        }
        // RGB (12, 12, 12) at opacity 180/255, premultiplied
        const float clear[4] = {8 / 255.0f, 8 / 255.0f, 8 / 255.0f, 180 / 255.0f};
        context_->OMSetRenderTargets(1, &target_, nullptr);
        context_->ClearRenderTargetView(target_, clear);
        to_pixels(data);
        ImGui_ImplDX11_RenderDrawData(&data);
        swap_chain_->Present(1, 0);
    }

private:
    // The toolkit's DirectX 11 renderer draws the display's points one to a
    // pixel: the frame in points is turned into one in pixels first.
    static void to_pixels(ImDrawData& data) {
        const ImVec2 s = data.FramebufferScale;
        if (s.x == 1 && s.y == 1) return;
        for (int l = 0; l < data.CmdListsCount; ++l) {
            for (ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
                v.pos.x *= s.x;
                v.pos.y *= s.y;
            }
        }
        data.ScaleClipRects(s);
        data.DisplayPos = ImVec2(data.DisplayPos.x * s.x, data.DisplayPos.y * s.y);
        data.DisplaySize = ImVec2(data.DisplaySize.x * s.x, data.DisplaySize.y * s.y);
        data.FramebufferScale = ImVec2(1, 1);
    }

    bool make_target() {
        ID3D11Texture2D* back = nullptr;
        if (FAILED(swap_chain_->GetBuffer(0, IID_PPV_ARGS(&back)))) return false;
        D3D11_TEXTURE2D_DESC desc{};
        back->GetDesc(&desc);
        const HRESULT made = device_->CreateRenderTargetView(back, nullptr, &target_);
        back->Release();
        width_ = static_cast<int>(desc.Width);
        height_ = static_cast<int>(desc.Height);
        return SUCCEEDED(made);
    }

    ID3D11Device* device_ = nullptr;
    ID3D11DeviceContext* context_ = nullptr;
    IDXGISwapChain* swap_chain_ = nullptr;
    ID3D11RenderTargetView* target_ = nullptr;
    D3D_FEATURE_LEVEL level_ = D3D_FEATURE_LEVEL_10_0;
    const char* name_ = "Direct3D 11";
    int width_ = 0, height_ = 0;
    bool platform_ = false;
    bool started_ = false;
};

std::unique_ptr<Renderer> open_d3d11(const WindowSpec& spec) {
    spec.hints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    GLFWwindow* window = glfwCreateWindow(spec.width, spec.height, spec.title, nullptr, nullptr);
    if (window == nullptr) return nullptr;
    auto renderer = std::make_unique<D3D11Renderer>(window);
    if (!renderer->start()) return nullptr;
    return renderer;
}

}  // namespace

// The renderers tried on Windows: Direct3D 11, then OpenGL 3.0, then any OpenGL.
std::span<const OpenRenderer> renderers() {
    static constexpr OpenRenderer kOrder[] = {open_d3d11, open_opengl3, open_opengl2};
    return kOrder;
}

}  // namespace salvane
