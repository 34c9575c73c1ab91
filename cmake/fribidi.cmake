# FriBidi (salvane_fribidi): the Unicode bidirectional algorithm and Arabic
# shaping, built from Debian's source package on both systems (Debian has no
# MinGW build of it). The release tarball ships the generated Unicode tables
# (lib/*.tab.i) and fribidi-unicode-version.h; only fribidi-config.h is
# written here, and the few config.h answers are given as definitions. Shared
# by the main build and the fuzz project (fuzz/CMakeLists.txt).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/source_packages.cmake)

salvane_source_dir(FRIBIDI_DIR fribidi)
set(FRIBIDI_CONFIG_DIR ${CMAKE_BINARY_DIR}/third_party/fribidi)
set(PACKAGE fribidi)
set(PACKAGE_NAME "GNU FriBidi")
set(PACKAGE_BUGREPORT "https://github.com/fribidi/fribidi/issues/new")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+$" FRIBIDI_VERSION ${FRIBIDI_DIR})
string(REPLACE "." ";" fribidi_version_parts ${FRIBIDI_VERSION})
list(GET fribidi_version_parts 0 FRIBIDI_MAJOR_VERSION)
list(GET fribidi_version_parts 1 FRIBIDI_MINOR_VERSION)
list(GET fribidi_version_parts 2 FRIBIDI_MICRO_VERSION)
set(FRIBIDI_INTERFACE_VERSION 4)
set(SIZEOF_INT 4)
set(FRIBIDI_MSVC_BUILD_PLACEHOLDER "#undef FRIBIDI_BUILT_WITH_MSVC")
configure_file(${FRIBIDI_DIR}/lib/fribidi-config.h.in ${FRIBIDI_CONFIG_DIR}/fribidi-config.h @ONLY)
set(fribidi_sources)
foreach(unit fribidi fribidi-arabic fribidi-bidi fribidi-bidi-types fribidi-brackets
             fribidi-char-sets fribidi-char-sets-cap-rtl fribidi-char-sets-cp1255
             fribidi-char-sets-cp1256 fribidi-char-sets-iso8859-6 fribidi-char-sets-iso8859-8
             fribidi-char-sets-utf8 fribidi-deprecated fribidi-joining fribidi-joining-types
             fribidi-mirroring fribidi-run fribidi-shape)
  list(APPEND fribidi_sources ${FRIBIDI_DIR}/lib/${unit}.c)
endforeach()
# On Windows it is a DLL beside the programs, libfribidi-0.dll, which its
# licence (LGPL) lets the user replace with a build of their own; on Linux,
# where the program is built from its source, it is linked in.
if(WIN32)
  add_library(salvane_fribidi SHARED ${fribidi_sources})
  set_target_properties(salvane_fribidi PROPERTIES PREFIX lib OUTPUT_NAME fribidi-0
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
else()
  add_library(salvane_fribidi STATIC ${fribidi_sources})
  target_compile_definitions(salvane_fribidi PUBLIC FRIBIDI_STATIC)
endif()
target_include_directories(salvane_fribidi SYSTEM PUBLIC ${FRIBIDI_DIR}/lib ${FRIBIDI_CONFIG_DIR})
target_compile_definitions(salvane_fribidi
                           PRIVATE HAVE_STDLIB_H=1 HAVE_STRING_H=1 HAVE_MEMORY_H=1
                                   HAVE_STRINGIZE=1 STDC_HEADERS=1 HAVE_MEMMOVE=1 HAVE_MEMSET=1)
target_compile_options(salvane_fribidi PRIVATE -w)
