# The window's screens (salvane_ui) and the desktop program (salvane): Dear
# ImGui 1.86 built from Debian's source package with its GLFW, OpenGL3 and
# OpenGL2 backends (and DirectX 11 for Windows), GLFW 3 (Debian's on Linux,
# built from its source package for Windows), OpenGL, the native dialogs (GTK 3 on Linux, the Windows shell
# dialogs), the embedded fonts, the display form of texts and the printed
# summary.
find_package(OpenGL REQUIRED)

if(WIN32)
  salvane_source_dir(GLFW_DIR glfw3)
  set(GLFW_BUILD_DOCS OFF CACHE BOOL "" FORCE)
  set(GLFW_BUILD_TESTS OFF CACHE BOOL "" FORCE)
  set(GLFW_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
  set(GLFW_INSTALL OFF CACHE BOOL "" FORCE)
  add_subdirectory(${GLFW_DIR} ${CMAKE_BINARY_DIR}/third_party/glfw EXCLUDE_FROM_ALL SYSTEM)
  target_compile_options(glfw PRIVATE -w)
  add_library(salvane_glfw ALIAS glfw)
else()
  pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  add_library(salvane_glfw ALIAS PkgConfig::GLFW)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/imgui_sources.cmake)
add_library(salvane_imgui STATIC
  ${SALVANE_IMGUI_CORE_SOURCES} ${IMGUI_DIR}/imgui_demo.cpp
  ${IMGUI_DIR}/backends/imgui_impl_glfw.cpp ${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp
  ${IMGUI_DIR}/backends/imgui_impl_opengl2.cpp)
target_include_directories(salvane_imgui SYSTEM PUBLIC ${IMGUI_DIR} ${IMGUI_DIR}/misc/cpp
                                                       ${CMAKE_SOURCE_DIR}/third_party/imgui)
target_compile_definitions(salvane_imgui PUBLIC IMGUI_USER_CONFIG="salvane_imconfig.h")
target_compile_options(salvane_imgui PRIVATE -w)
target_link_libraries(salvane_imgui PUBLIC salvane_glfw OpenGL::GL ${CMAKE_DL_LIBS})
if(WIN32)
  # Direct3D 11 first on Windows (d3d11.dll loaded at run time); its shaders
  # are compiled at run time by d3dcompiler_47.dll, part of Windows 10 and 11.
  target_sources(salvane_imgui PRIVATE ${IMGUI_DIR}/backends/imgui_impl_dx11.cpp)
  target_link_libraries(salvane_imgui PUBLIC d3dcompiler_47)
endif()

# The declaration web platform as the export page names it ("Ouvrez {platform} et
# lancez une déclaration"). A build sets its address here, for example
# -DSALVANE_PLATFORM_URL=https://…; without one the page names the platform in words.
set(SALVANE_PLATFORM_URL "la plateforme de déclaration de la CNAS"
    CACHE STRING "Address (or name) of the declaration web platform shown on the export page")

# The module's rooms (core/src/legacy_ui/README.md): the screens, the widget kit,
# the system layer, and window.cpp at the root where they meet. Its headers are
# named from the module's root: "kit/widgets.hpp", "system/channel.hpp".
set(SALVANE_UI_DIR ${CMAKE_SOURCE_DIR}/core/src/legacy_ui)
salvane_sources(SALVANE_UI_SOURCES ${SALVANE_UI_DIR}/*.cpp ${SALVANE_UI_DIR}/screens/*.cpp
                ${SALVANE_UI_DIR}/kit/*.cpp ${SALVANE_UI_DIR}/system/*.cpp)
add_library(salvane_ui STATIC ${SALVANE_UI_SOURCES})
target_include_directories(salvane_ui PUBLIC ${SALVANE_UI_DIR})
# ImVec2 arithmetic from imgui_internal.h
target_compile_definitions(salvane_ui PUBLIC IMGUI_DEFINE_MATH_OPERATORS)
target_compile_definitions(salvane_ui PRIVATE SALVANE_PLATFORM_URL="${SALVANE_PLATFORM_URL}")
target_link_libraries(salvane_ui PUBLIC salvane_core salvane_batch salvane_display salvane_summary salvane_fonts
                                        salvane_imgui Threads::Threads)
if(WIN32)
  target_link_libraries(salvane_ui PUBLIC ole32 uuid shell32 comdlg32)
else()
  target_link_libraries(salvane_ui PUBLIC PkgConfig::GTK3)
  # The window's icon, the one the Windows program file holds, as pixels.
  include(${CMAKE_CURRENT_LIST_DIR}/icon.cmake)
  set(SALVANE_ICON_PIXELS ${CMAKE_BINARY_DIR}/generated/window_icon_pixels.cpp)
  salvane_draw_icon(${SALVANE_ICON_PIXELS})
  target_sources(salvane_ui PRIVATE ${SALVANE_ICON_PIXELS})
endif()

salvane_sources(SALVANE_APP_SOURCES ${CMAKE_SOURCE_DIR}/app/*.cpp)
add_executable(salvane ${SALVANE_APP_SOURCES})
target_link_libraries(salvane PRIVATE salvane_ui)
if(WIN32)
  # A window program: no console opens with it.
  set_target_properties(salvane PROPERTIES WIN32_EXECUTABLE ON)
  salvane_resources(salvane salvane.exe "Salvane — pack DAS pour la CNAS depuis PCPAIE")
endif()

# The window with a probe that reports its frames and keys, for the benchmark
# of the first frame and of key to screen (bench/window_latency.py). Not
# shipped: the program users run has no probe.
add_executable(salvane-probed ${CMAKE_SOURCE_DIR}/bench/probed/salvane_probed.cpp)
target_link_libraries(salvane-probed PRIVATE salvane_ui)
