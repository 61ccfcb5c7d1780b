# Build helpers shared by every room.

# Compiler settings every target of the project gets.
add_library(kinemo_options INTERFACE)
target_compile_options(kinemo_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
  $<$<BOOL:${KINEMO_WERROR}>:-Werror>)
# GCC's flow-based buffer warnings misfire on inlined standard-library code in optimised builds;
# they stay visible but do not fail the build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(kinemo_options INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-Wno-error=stringop-overflow -Wno-error=stringop-overread
    -Wno-error=restrict -Wno-error=array-bounds -Wno-error=maybe-uninitialized>)
endif()
if(KINEMO_SANITIZE)
  target_compile_options(kinemo_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(kinemo_options INTERFACE -fsanitize=address,undefined)
endif()

# Writes a file made at configure time only when its content changes, so that configuring again
# leaves everything built from it up to date.
function(kinemo_write_file path content)
  if(EXISTS ${path})
    file(READ ${path} current)
    if(current STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

# A shared library of the project (Palisk, Nuvel, DevLink, the platform layer). Symbols are
# hidden unless a declaration marks them exported; the run path is relative to the library so
# that it loads from any folder.
function(kinemo_add_shared_library name)
  cmake_parse_arguments(ARG "DEFAULT_VISIBILITY" "OUTPUT_NAME" "SOURCES" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE kinemo_options)
  if(NOT ARG_DEFAULT_VISIBILITY)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                             C_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  endif()
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
endfunction()

# A plug-in module, loaded at run time by path. It binds its own symbols first and exports only
# the names listed in EXPORTS (a file with one name per line, or names given inline).
# OUTPUT_FOLDER puts it into that sub-folder of the program folder (default: the variable
# KINEMO_PLUGIN_OUTPUT_FOLDER of the calling folder, else the program folder itself), with a run
# path back to the program folder's shared libraries.
function(kinemo_add_plugin name)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;EXPORTS_FILE;OUTPUT_FOLDER" "SOURCES;EXPORTS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE kinemo_options)
  if(NOT DEFINED ARG_OUTPUT_FOLDER AND DEFINED KINEMO_PLUGIN_OUTPUT_FOLDER)
    set(ARG_OUTPUT_FOLDER ${KINEMO_PLUGIN_OUTPUT_FOLDER})
  endif()
  set(run_path "$ORIGIN")
  if(ARG_OUTPUT_FOLDER)
    string(REGEX REPLACE "[^/]+" ".." up "${ARG_OUTPUT_FOLDER}")
    set(run_path "$ORIGIN/${up}")
    set_target_properties(${name} PROPERTIES
                          LIBRARY_OUTPUT_DIRECTORY ${KINEMO_BIN_DIR}/${ARG_OUTPUT_FOLDER})
  endif()
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                           C_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON
                                           PREFIX ""
                                           BUILD_RPATH "${run_path}" INSTALL_RPATH "${run_path}")
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  set(names ${ARG_EXPORTS})
  if(ARG_EXPORTS_FILE)
    file(STRINGS ${ARG_EXPORTS_FILE} file_names REGEX "^[A-Za-z_]")
    list(APPEND names ${file_names})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_EXPORTS_FILE})
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
  set(body "{\n  global:\n")
  foreach(export_name IN LISTS names)
    string(APPEND body "    ${export_name};\n")
  endforeach()
  string(APPEND body "  local: *;\n};\n")
  kinemo_write_file(${script} "${body}")
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--version-script=${script})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# Registers every test file of a folder's tests/ with CTest as one GoogleTest executable.
# Usage: kinemo_add_tests(NAME platform_kernel_tests DIR tests LIBS platform ...)
function(kinemo_add_tests)
  if(NOT KINEMO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME;DIR" "LIBS;SOURCES" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR tests)
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp)
  if(NOT test_sources AND NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${ARG_NAME} ${test_sources} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE kinemo_options ${ARG_LIBS} kinemo_test_main
                                            GTest::gtest GTest::gmock)
  set_target_properties(${ARG_NAME} PROPERTIES BUILD_RPATH "$ORIGIN")
  gtest_discover_tests(${ARG_NAME} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                       PROPERTIES ENVIRONMENT "KINEMO_TESTDATA=${KINEMO_TESTDATA_DIR}"
                                  TIMEOUT 300)
endfunction()

# A German locale compiled for a test executable (its decimal-comma cases), so that the tests
# never depend on the locales installed; DEFINE names the macro that gives them its folder. A
# failure only leaves the locale out, and the tests then look for an installed one.
function(kinemo_add_test_locale target define)
  find_program(KINEMO_LOCALEDEF localedef)
  if(NOT KINEMO_LOCALEDEF OR NOT EXISTS /usr/share/i18n/locales/de_DE)
    return()
  endif()
  set(locales ${CMAKE_CURRENT_BINARY_DIR}/${target}_locales)
  # localedef does not make the folder, and not every generator makes an output's folder.
  add_custom_command(OUTPUT ${locales}/stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${locales}
    COMMAND ${KINEMO_LOCALEDEF} -i de_DE -f UTF-8 ${locales}/de_DE.UTF-8 || true
    COMMAND ${CMAKE_COMMAND} -E touch ${locales}/stamp
    COMMENT "Compiling a German locale for ${target}")
  add_custom_target(${target}_locales DEPENDS ${locales}/stamp)
  add_dependencies(${target} ${target}_locales)
  target_compile_definitions(${target} PRIVATE ${define}="${locales}")
endfunction()

# Real sample files made by other programs, read-only. Only the cache entry names the folder, so
# that -DKINEMO_TESTDATA_DIR (a checkout beside no shared folder) is not hidden by the default.
get_filename_component(kinemo_default_testdata ${CMAKE_SOURCE_DIR}/../shared/testdata ABSOLUTE)
set(KINEMO_TESTDATA_DIR ${kinemo_default_testdata} CACHE PATH "Folder of the shared sample files")

# Proves that every public header of a library compiles on its own: one generated source per
# header found under DIR (the library's include folder, relative to the calling folder; tests/
# folders below it left out), each including only that header as the library's users do, built
# as <target>_header_checks.
function(kinemo_check_headers target dir)
  get_filename_component(root ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${root} ${root}/*.h)
  list(FILTER headers EXCLUDE REGEX "(^|/)tests/")
  if(NOT headers)
    message(FATAL_ERROR "kinemo_check_headers(${target}): no headers in ${root}")
  endif()
  set(checks)
  foreach(header IN LISTS headers)
    string(MAKE_C_IDENTIFIER ${header} stem)
    set(check ${CMAKE_CURRENT_BINARY_DIR}/${target}_header_checks/${stem}.cpp)
    kinemo_write_file(${check} "#include <${header}>\n")
    list(APPEND checks ${check})
  endforeach()
  add_library(${target}_header_checks OBJECT ${checks})
  target_link_libraries(${target}_header_checks PRIVATE ${target} kinemo_options)
endfunction()

include(KinemoResources)
include(KinemoRooms)
