# The window's screens (salvane_ui) and the desktop program (salvane): Dear ImGui
# 1.86 with its GLFW and OpenGL3 backends from libimgui.a, GLFW 3, OpenGL, GTK 3
# for the native dialogs, and the embedded fonts.
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
find_package(OpenGL REQUIRED)
find_package(Threads REQUIRED)
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
find_library(IMGUI_LIBRARY NAMES libimgui.a imgui REQUIRED)
find_library(STB_LIBRARY NAMES stb REQUIRED)

add_library(imgui_deb INTERFACE)
target_include_directories(imgui_deb INTERFACE ${IMGUI_INCLUDE_DIR})
target_link_libraries(imgui_deb INTERFACE ${IMGUI_LIBRARY} ${STB_LIBRARY} PkgConfig::GLFW
                                          OpenGL::GL ${CMAKE_DL_LIBS})

if(EXISTS ${CMAKE_SOURCE_DIR}/cmake/fonts.cmake)
  include(${CMAKE_SOURCE_DIR}/cmake/fonts.cmake)
endif()

# The declaration web platform as the export page names it ("Ouvrez {platform} et
# lancez une déclaration"). A build sets its address here, for example
# -DSALVANE_PLATFORM_URL=https://…; without one the page names the platform in words.
set(SALVANE_PLATFORM_URL "la plateforme de déclaration de la CNAS"
    CACHE STRING "Address (or name) of the declaration web platform shown on the export page")

file(GLOB SALVANE_UI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/core/src/legacy_ui/*.cpp)
if(SALVANE_UI_SOURCES)
  add_library(salvane_ui STATIC ${SALVANE_UI_SOURCES} ${SALVANE_FONT_SOURCES})
  target_include_directories(salvane_ui PUBLIC ${CMAKE_SOURCE_DIR}/core/src/legacy_ui)
  # ImVec2 arithmetic from imgui_internal.h
  target_compile_definitions(salvane_ui PUBLIC IMGUI_DEFINE_MATH_OPERATORS)
  target_compile_definitions(salvane_ui PRIVATE SALVANE_PLATFORM_URL="${SALVANE_PLATFORM_URL}")
  target_link_libraries(salvane_ui PUBLIC salvane_core imgui_deb PkgConfig::GTK3 Threads::Threads)

  file(GLOB SALVANE_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/*.cpp)
  if(SALVANE_APP_SOURCES)
    add_executable(salvane ${SALVANE_APP_SOURCES})
    target_link_libraries(salvane PRIVATE salvane_ui)
  endif()
endif()
