# The program's icon, drawn by scripts/make_icon.sh from the logo's face: into
# a Windows .ico (the program files' resource) or, for a .cpp, into the pixels
# the Linux window gives the window system.
function(salvane_draw_icon output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/make_icon.sh
            ${CMAKE_SOURCE_DIR}/assets/fonts/PlusJakartaSans_700Bold.ttf ${output}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make_icon.sh
    COMMENT "Drawing the program's icon"
    VERBATIM)
endfunction()
