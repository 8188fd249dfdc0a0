# kr70_add_control_library(<name> LIBS <target>...)
#
# One control library: a MODULE library <name>.so (no "lib" prefix) in the
# calling folder, with hidden visibility and the version script <name>.map
# (the four COM entry points only), built from the shared sources in
# ControlLibrary/ with the calling folder's LibraryTraits.h and UICtrlIds.h
# (what the library sets apart: edit model, ids, names, print request). Its
# registry scripts <name>.rgs (application id) and UICtrl.rgs (the control
# class) are read at configure time into the generated header
# ControlLibrary/Resources.h of the library's own build folder (edits
# reconfigure).
include_guard(GLOBAL)

function(kr70_add_control_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(shared ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ControlLibrary)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(rgs ${dir}/${name}.rgs ${dir}/UICtrl.rgs)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rgs})
  file(READ ${dir}/${name}.rgs KR70_APPID_SCRIPT)
  file(READ ${dir}/UICtrl.rgs KR70_CLASS_SCRIPT)
  set(KR70_UI_MODULE ${name})
  configure_file(${shared}/Resources.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/ControlLibrary/Resources.h @ONLY)

  add_library(${name} MODULE
    ${shared}/ControlLibrary.cpp ${shared}/ControlModule.cpp ${shared}/ControlModule.h
    ${shared}/UICtrl.cpp ${shared}/UICtrl.h ${dir}/LibraryTraits.h ${dir}/UICtrlIds.h ${rgs})
  target_include_directories(${name} PRIVATE ${dir} ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/generated)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kr70_ui kr70_common kr70_platform)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_options(${name} PRIVATE "LINKER:--version-script=${dir}/${name}.map")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${dir}/${name}.map)
  # clang links its sanitizer runtimes into the program only: in a sanitized
  # clang build their symbols stay undefined in the library until it is loaded.
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (KR70_SANITIZE OR KR70_TSAN OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")))
    target_link_options(${name} PRIVATE "LINKER:--no-undefined")
  endif()
  kr70_warnings(${name})
  install(TARGETS ${name} LIBRARY DESTINATION lib/kr70)
  # The icon library and the pictures the controls load from their own folder.
  kr70_install_pictures(${name} Controls lib/kr70)
endfunction()
