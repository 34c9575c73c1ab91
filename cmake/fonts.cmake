# The typefaces embedded in the programs: Plus Jakarta Sans Regular and Bold
# (assets/fonts), DejaVu Sans and Sans Mono (fonts-dejavu-core) and Symbola
# (fonts-symbola: free for any use, embedding included) become byte arrays
# (declared in core/src/embedded_fonts.hpp) in generated sources listed in
# SALVANE_FONT_SOURCES. Run as a script
# (cmake -DIN= -DOUT= -DNAME= -P fonts.cmake) this file writes one such source.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${IN}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(WRITE "${OUT}.tmp"
       "// Generated at build time from ${IN}; not to be edited.\n"
       "#include <cstddef>\n"
       "namespace salvane::fonts {\n"
       "extern const unsigned char ${NAME}[] = {${bytes}};\n"
       "extern const std::size_t ${NAME}_size = ${byte_count};\n"
       "}  // namespace salvane::fonts\n")
  file(RENAME "${OUT}.tmp" "${OUT}")
  return()
endif()

# The tree's root, from this file: the fuzz project includes it too.
get_filename_component(salvane_fonts_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(SALVANE_DEJAVU_DIR /usr/share/fonts/truetype/dejavu)
set(SALVANE_SYMBOLA /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf)
set(salvane_font_inputs
    jakarta_regular ${salvane_fonts_root}/assets/fonts/PlusJakartaSans_400Regular.ttf
    jakarta_bold ${salvane_fonts_root}/assets/fonts/PlusJakartaSans_700Bold.ttf
    dejavu_sans ${SALVANE_DEJAVU_DIR}/DejaVuSans.ttf
    dejavu_sans_mono ${SALVANE_DEJAVU_DIR}/DejaVuSansMono.ttf
    symbola ${SALVANE_SYMBOLA})

set(SALVANE_FONT_SOURCES)
list(LENGTH salvane_font_inputs salvane_font_count)
math(EXPR salvane_font_last "${salvane_font_count} - 1")
foreach(index RANGE 0 ${salvane_font_last} 2)
  math(EXPR path_index "${index} + 1")
  list(GET salvane_font_inputs ${index} font_name)
  list(GET salvane_font_inputs ${path_index} font_path)
  if(NOT EXISTS ${font_path})
    message(FATAL_ERROR "Missing font ${font_path} (run ./scripts/deps.sh)")
  endif()
  set(font_out ${CMAKE_BINARY_DIR}/generated/fonts/${font_name}.cpp)
  add_custom_command(
    OUTPUT ${font_out}
    COMMAND ${CMAKE_COMMAND} -DIN=${font_path} -DOUT=${font_out} -DNAME=${font_name}
            -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${font_path} ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Embedding ${font_name}"
    VERBATIM)
  list(APPEND SALVANE_FONT_SOURCES ${font_out})
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/fonts)
