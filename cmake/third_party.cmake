# Third-party code. On Linux: Debian's development packages (GLFW, GTK 3,
# utf8proc, nlohmann-json, OpenSSL, libharu, GoogleTest, Google Benchmark),
# and Dear ImGui and FriBidi built from Debian's source packages (ImGui with
# our own imconfig.h). For Windows every library is built from source:
# Debian's source packages fetched by scripts/third_party.sh, GoogleTest from
# /usr/src/googletest, and nlohmann-json's headers alone.
include(${CMAKE_CURRENT_LIST_DIR}/source_packages.cmake)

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

include(${CMAKE_CURRENT_LIST_DIR}/fribidi.cmake)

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
  # zlib, which libharu links, compresses the summary's pages as they are drawn.
  find_package(ZLIB REQUIRED)
  add_library(salvane_zlib INTERFACE)
  target_link_libraries(salvane_zlib INTERFACE ZLIB::ZLIB)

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
