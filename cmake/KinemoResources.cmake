# Resources of the project's modules, compiled from resource scripts by kinemo_rc (tools/rc).
#
# kinemo_add_resources(<target> <script.rc> [INCLUDE_DIRS <folder>...] [DEPENDS <file>...])
#   Links the script's resources into <target> (an executable, shared library or plug-in that
#   links platform): a generated C++ source holds them with internal linkage and registers them
#   with that module when it loads. Files the script names (and headers it includes) are found
#   beside the script, then in <target>'s binary folder and the INCLUDE_DIRS; a file produced by a
#   generator at build time is listed in DEPENDS so that it exists first.
#
# kinemo_add_resource_library(<name> <script.rc> [OUTPUT_NAME <file name>]
#                             [INCLUDE_DIRS <folder>...] [DEPENDS <file>...])
#   Writes a resource-only module, <name>.kres (or OUTPUT_NAME), into the program folder, where
#   LoadLibraryA finds it by name ("<name>.dll" finds "<name>.kres" too).

function(_kinemo_rc_command output mode script)
  cmake_parse_arguments(ARG "" "" "INCLUDE_DIRS;DEPENDS" ${ARGN})
  get_filename_component(script_path ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(include_arguments -I ${CMAKE_CURRENT_BINARY_DIR})
  foreach(folder IN LISTS ARG_INCLUDE_DIRS)
    get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND include_arguments -I ${folder})
  endforeach()
  get_filename_component(script_name ${script} NAME)
  get_filename_component(output_name ${output} NAME)
  # The depfile stays in the binary folder, out of the program folder.
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${output_name}.d)
  add_custom_command(OUTPUT ${output}
    COMMAND kinemo_rc ${mode} ${output} --depfile ${depfile} ${include_arguments} ${script_path}
    DEPENDS kinemo_rc ${script_path} ${ARG_DEPENDS}
    DEPFILE ${depfile}
    COMMENT "Compiling resources ${script_name}"
    VERBATIM)
endfunction()

function(kinemo_add_resources target script)
  get_filename_component(stem ${script} NAME_WE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_resources.cpp)
  _kinemo_rc_command(${output} --cpp ${script} ${ARGN})
  target_sources(${target} PRIVATE ${output})
endfunction()

function(kinemo_add_resource_library name script)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME" "" ${ARGN})
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME ${name}.kres)
  endif()
  set(output ${KINEMO_BIN_DIR}/${ARG_OUTPUT_NAME})
  _kinemo_rc_command(${output} --container ${script} ${ARG_UNPARSED_ARGUMENTS})
  add_custom_target(${name} ALL DEPENDS ${output})
endfunction()
