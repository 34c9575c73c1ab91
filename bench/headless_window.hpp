// The window as the benchmarks that follow it over whole readings draw it:
// headless, a toolkit context with its font atlas (no GL), the real update()
// between NewFrame and Render, at 1100 × 780 points; the folder dialog answers
// the folder set last. And the benchmarks' `--name=N` options.
#pragma once

#include <imgui.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/fonts.hpp"
#include "screens/salvbox_app.hpp"

namespace salvane::bench {

class ChosenFolder final : public Dialogs {
public:
    std::optional<std::string> pick_folder(const std::string&) override { return folder; }
    std::optional<std::string> save_file(const SaveRequest&) override { return std::nullopt; }
    void message_box(const std::string&, const std::string&) override {}
    bool ask_yes_no(const std::string&, const std::string&) override { return false; }
    std::string folder;
};

class HeadlessWindow {
public:
    HeadlessWindow() {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1100, 780);
        io.DeltaTime = 1.0f / 60;
        install_fonts(io, 1.0f);
        apply_theme(ImGui::GetStyle());
        bake();
        auto dialogs = std::make_unique<ChosenFolder>();
        dialogs_ = dialogs.get();
        app_ = std::make_unique<SalvboxApp>(std::move(dialogs));
        frame();
    }
    ~HeadlessWindow() {
        app_.reset();
        ImGui::DestroyContext(context_);
    }
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    void frame() {
        if (fonts_lack_drawn_glyphs()) {  // as the window does between frames
            install_fonts(ImGui::GetIO(), 1.0f);
            bake();
        }
        ImGui::NewFrame();
        app_->update();
        ImGui::Render();
    }

    // Puts the window on its folder page with `folder` as the dialog's answer.
    void choose(const std::string& folder) {
        app_->step = Step::Folder;
        frame();
        dialogs_->folder = folder;
        app_->pick_folder();
    }

    SalvboxApp& app() { return *app_; }

private:
    static void bake() {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }

    ImGuiContext* context_ = nullptr;
    ChosenFolder* dialogs_ = nullptr;
    std::unique_ptr<SalvboxApp> app_;
};

// The value of `--name=N`, when `arg` is that option.
inline std::optional<long> option(std::string_view arg, std::string_view name) {
    if (!arg.starts_with(name) || arg.size() <= name.size() || arg[name.size()] != '=')
        return std::nullopt;
    return std::strtol(std::string(arg.substr(name.size() + 1)).c_str(), nullptr, 10);
}

}  // namespace salvane::bench
