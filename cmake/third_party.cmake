# Third-party code. On Linux: Debian's development packages (GLFW, GTK 3,
# utf8proc, nlohmann-json, OpenSSL, libharu, GoogleTest, Google Benchmark),
# and Dear ImGui and FriBidi built from Debian's source packages (ImGui with
# our own imconfig.h). For Windows every library is built from source:
# Debian's source packages fetched by scripts/third_party.sh, GoogleTest from
# /usr/src/googletest, and nlohmann-json's headers alone.
set(SALVANE_THIRD_PARTY_SRC ${CMAKE_SOURCE_DIR}/build/third_party/src
    CACHE PATH "Unpacked Debian source packages (scripts/third_party.sh)")

function(salvane_source_dir var name)
  file(GLOB dirs LIST_DIRECTORIES true ${SALVANE_THIRD_PARTY_SRC}/${name}-*)
  list(FILTER dirs EXCLUDE REGEX "\\.(tar|dsc)")
  if(NOT dirs)
    message(FATAL_ERROR "Source of ${name} missing under ${SALVANE_THIRD_PARTY_SRC}: run ./scripts/third_party.sh")
  endif()
  list(GET dirs 0 dir)
  set(${var} ${dir} PARENT_SCOPE)
endfunction()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

if(WIN32)
  # utf8proc: one C file with its data tables.
  salvane_source_dir(UTF8PROC_DIR utf8proc)
  add_library(salvane_utf8proc STATIC ${UTF8PROC_DIR}/utf8proc.c)
  target_include_directories(salvane_utf8proc SYSTEM PUBLIC ${UTF8PROC_DIR})
  target_compile_definitions(salvane_utf8proc PUBLIC UTF8PROC_STATIC)
  target_compile_options(salvane_utf8proc PRIVATE -w)

  # nlohmann-json: header-only; only its own folder joins the include path.
  find_path(SALVANE_JSON_HEADER nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            NO_DEFAULT_PATH REQUIRED)
  set(json_include ${CMAKE_BINARY_DIR}/third_party/json/include)
  file(MAKE_DIRECTORY ${json_include})
  file(CREATE_LINK ${SALVANE_JSON_HEADER}/nlohmann ${json_include}/nlohmann SYMBOLIC)
  add_library(salvane_json INTERFACE)
  target_include_directories(salvane_json SYSTEM INTERFACE ${json_include})

  add_library(salvane_crypto INTERFACE)
  target_link_libraries(salvane_crypto INTERFACE bcrypt)
else()
  pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
  add_library(salvane_utf8proc INTERFACE)
  target_link_libraries(salvane_utf8proc INTERFACE PkgConfig::UTF8PROC)

  find_package(nlohmann_json 3.11 REQUIRED)
  add_library(salvane_json INTERFACE)
  target_link_libraries(salvane_json INTERFACE nlohmann_json::nlohmann_json)

  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  add_library(salvane_crypto INTERFACE)
  target_link_libraries(salvane_crypto INTERFACE OpenSSL::Crypto)
endif()

# FriBidi: the Unicode bidirectional algorithm and Arabic shaping, built from
# Debian's source package on both systems (Debian has no MinGW build of it).
# The release tarball ships the generated Unicode tables (lib/*.tab.i) and
# fribidi-unicode-version.h; only fribidi-config.h is written here, and the
# few config.h answers are given as definitions.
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

# libharu, which writes the printed summary (PDF): Debian's libhpdf on Linux.
# For Windows it is built from Debian's source package (its upstream tarball)
# with zlib from its own, both linked in. The summary draws no image, so
# libharu is built without PNG support and needs no libpng.
if(WIN32)
  salvane_source_dir(ZLIB_DIR zlib)
  set(zlib_sources)
  foreach(unit adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil)
    list(APPEND zlib_sources ${ZLIB_DIR}/${unit}.c)
  endforeach()
  add_library(salvane_zlib STATIC ${zlib_sources})
  target_include_directories(salvane_zlib SYSTEM PUBLIC ${ZLIB_DIR})
  target_compile_options(salvane_zlib PRIVATE -w)

  salvane_source_dir(HARU_DIR libharu)
  set(HARU_CONFIG_DIR ${CMAKE_BINARY_DIR}/third_party/libharu)
  set(LIBHPDF_HAVE_LIBZ 1)
  set(LIBHPDF_HAVE_NOPNGLIB 1)
  set(HPDF_NOPNGLIB 1)
  set(LIBHPDF_STDC_HEADERS 1)
  configure_file(${HARU_DIR}/include/hpdf_config.h.cmake ${HARU_CONFIG_DIR}/hpdf_config.h)
  file(GLOB haru_sources ${HARU_DIR}/src/hpdf_*.c)
  add_library(salvane_hpdf STATIC ${haru_sources})
  target_include_directories(salvane_hpdf SYSTEM PUBLIC ${HARU_DIR}/include ${HARU_CONFIG_DIR})
  target_link_libraries(salvane_hpdf PRIVATE salvane_zlib)
  target_compile_options(salvane_hpdf PRIVATE -w)
else()
  find_path(HPDF_INCLUDE_DIR hpdf.h REQUIRED)
  find_library(HPDF_LIBRARY hpdf REQUIRED)
  add_library(salvane_hpdf INTERFACE)
  target_include_directories(salvane_hpdf SYSTEM INTERFACE ${HPDF_INCLUDE_DIR})
  target_link_libraries(salvane_hpdf INTERFACE ${HPDF_LIBRARY})
endif()

# GoogleTest: Debian's build on Linux, its sources for Windows.
macro(salvane_find_gtest)
  if(WIN32)
    if(NOT TARGET gtest)
      set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/third_party/googletest
                       EXCLUDE_FROM_ALL SYSTEM)
    endif()
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
endmacro()
