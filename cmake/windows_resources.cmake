# Resources of the Windows program files: an application manifest (per-monitor
# DPI awareness, long paths, the UTF-8 code page, common controls 6), the icon
# drawn from the header's logo, and the version information in French.
include(${CMAKE_CURRENT_LIST_DIR}/icon.cmake)
set(SALVANE_ICON ${CMAKE_BINARY_DIR}/generated/salvane.ico)
salvane_draw_icon(${SALVANE_ICON})
add_custom_target(salvane_icon DEPENDS ${SALVANE_ICON})

# salvane_resources(TARGET FILE_NAME DESCRIPTION)
function(salvane_resources target file_name description)
  set(SALVANE_FILE_NAME ${file_name})
  set(SALVANE_MANIFEST_NAME "Salvane.${target}")
  set(SALVANE_MANIFEST_DESCRIPTION ${description})
  set(dir ${CMAKE_BINARY_DIR}/generated/${target})
  set(SALVANE_MANIFEST ${dir}/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/app/salvane.manifest.in ${SALVANE_MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/app/salvane.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES
                              OBJECT_DEPENDS "${SALVANE_ICON};${SALVANE_MANIFEST}")
  add_dependencies(${target} salvane_icon)
endfunction()
