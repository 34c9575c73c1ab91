// What the font atlas costs as the texts drawn bring new characters: its
// texture's size and the time to bake it again (the window does so before the
// frame after the one that met them), for the interface's own characters, then
// with the texts of a folder added stage by stage, with no texture limit and
// for a device whose textures are at most 1024 texels wide (OpenGL 1.1) at
// 100, 150 and 200 %. Prints one line per stage and device; the time is the
// best of several bakes (the first bake for a device may try several plans).
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "display_text.hpp"
#include "kit/fonts.hpp"

namespace {

struct Stage {
    const char* name;
    std::vector<std::string> texts;  // what the frames draw from this stage on
};

struct Device {
    const char* name;
    float scale;
    int max_side;
};

double bake_ms(ImGuiIO& io, const Device& device, int& width, int& height) {
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        salvane::install_fonts(io, device.scale, device.max_side);
        unsigned char* pixels = nullptr;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    const std::vector<Stage> stages = {
        {"interface only", {}},
        {"+ French names, some decomposed",
         {"HE\u0301LE\u0300NE", "A\u0308I\u0308T AHMED", "Chérif", "Œuvre", "Lounès"}},
        {"+ Romanian and Vietnamese letters", {"Ștefan Țurcanu", "Nguyễn Thị Ánh"}},
        {"+ Arabic names (every letter of the alphabet)",
         {"\u0645\u062D\u0645\u062F \u0628\u0646 \u0639\u0644\u064A",
          "\u0627\u0628\u062A\u062B\u062C\u062D\u062E\u062F\u0630\u0631\u0632\u0633\u0634"
          "\u0635\u0636\u0637\u0638\u0639\u063A\u0641\u0642\u0643\u0644\u0645\u0646\u0647"
          "\u0648\u064A\u0629\u0649\u0623\u0625\u0622\u0624\u0626\u0621",
          "\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0660"}},
        {"+ emoji DejaVu Sans has", {"\U0001F600 \U0001F642 \U0001F60A \u2764 \u263A"}},
    };
    const std::vector<Device> devices = {
        {"any, 100 %", 1.0f, salvane::kAnyTextureSide},
        {"1024, 100 %", 1.0f, 1024},
        {"1024, 150 %", 1.5f, 1024},
        {"1024, 200 %", 2.0f, 1024},
    };
    std::printf("%-46s %-12s %12s %9s %7s %8s  %s\n", "characters met", "device", "texture",
                "MiB RGBA", "glyphs", "bake ms", "plan (narrow, oversample, tier, density)");
    for (const Stage& stage : stages) {
        for (const std::string& text : stage.texts) salvane::display_text(text);
        for (const Device& device : devices) {
            int width = 0, height = 0;
            const double ms = bake_ms(io, device, width, height);
            std::vector<const ImFont*> baked;
            int glyphs = 0;
            for (const ImFontConfig& cfg : io.Fonts->ConfigData) {
                if (std::find(baked.begin(), baked.end(), cfg.DstFont) != baked.end()) continue;
                baked.push_back(cfg.DstFont);
                glyphs += cfg.DstFont->Glyphs.Size;
            }
            const salvane::AtlasPlan& plan = salvane::atlas_plan();
            std::printf("%-46s %-12s %5d x %-5d %9.1f %7d %8.1f  %d %d %d %.2f\n", stage.name,
                        device.name, width, height, width * height * 4 / 1048576.0, glyphs, ms,
                        plan.narrow, plan.oversample, plan.tier,
                        static_cast<double>(plan.density));
        }
    }
    ImGui::DestroyContext();
    return 0;
}
