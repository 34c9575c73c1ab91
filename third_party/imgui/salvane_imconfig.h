// Salvane's build options of Dear ImGui, the same for Linux and Windows.
// Characters are 32 bits wide, so that emoji and every other character
// beyond U+FFFF typed, pasted or read survive to the pack and can be drawn.
#pragma once

#define IMGUI_USE_WCHAR32
// The window's own fonts and no demo window or metrics are part of the program.
#define IMGUI_DISABLE_DEMO_WINDOWS
#define IMGUI_DISABLE_METRICS_WINDOW
