# Stage the read-only resource folder: data files, licences, fonts, icons and
# the build information. The game finds it as <exe dir>/../res.
include(${CMAKE_CURRENT_LIST_DIR}/build_info.cmake)
set(QUARROW_FONT_DIR /usr/share/fonts/opentype/inter CACHE PATH "Folder of the Inter faces")
file(GLOB_RECURSE _res_data CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/* ${PROJECT_SOURCE_DIR}/licences/*)
# The model draws no text: a model-only build needs no fonts.
set(_font_commands)
if(NOT QUARROW_MODEL_ONLY)
  set(_font_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUARROW_RES_DIR}/app/ui/fonts
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QUARROW_FONT_DIR}/Inter-Regular.otf ${QUARROW_FONT_DIR}/Inter-SemiBold.otf ${QUARROW_RES_DIR}/app/ui/fonts/)
endif()
add_custom_target(quarrow_resources ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/data ${QUARROW_RES_DIR}/data
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/licences ${QUARROW_RES_DIR}/licences
  ${_font_commands}
  COMMENT "Staging resources"
  VERBATIM)
add_dependencies(quarrow_resources quarrow_build_info)
