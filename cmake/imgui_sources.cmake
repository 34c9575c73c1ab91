# Dear ImGui's own sources in Debian's source package: IMGUI_DIR and the core
# files every build of it needs (SALVANE_IMGUI_CORE_SOURCES), without its
# backends. The window's build adds the GLFW and OpenGL backends to them
# (ui.cmake); the fuzz project builds them alone (fuzz/CMakeLists.txt).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/source_packages.cmake)

salvane_source_dir(IMGUI_DIR imgui)
set(SALVANE_IMGUI_CORE_SOURCES
    ${IMGUI_DIR}/imgui.cpp ${IMGUI_DIR}/imgui_draw.cpp ${IMGUI_DIR}/imgui_tables.cpp
    ${IMGUI_DIR}/imgui_widgets.cpp ${IMGUI_DIR}/misc/cpp/imgui_stdlib.cpp)
