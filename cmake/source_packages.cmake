# Where the Debian source packages fetched by scripts/third_party.sh are
# unpacked, and how a build finds one of them. Shared by the main build and
# the fuzz project (fuzz/CMakeLists.txt).
include_guard(GLOBAL)

get_filename_component(SALVANE_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(SALVANE_THIRD_PARTY_SRC ${SALVANE_SOURCE_ROOT}/build/third_party/src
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
