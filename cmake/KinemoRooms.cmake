# The rooms of the platform layer as build targets.
#
# kinemo_platform_room(<room> [TESTS_ONLY] [IMPORTS <room>...] [DRIVES <room>...]
#                      [SHARES <header>...] [LIBS <library>...])
#   Declares a room: the rooms below it whose shared headers its code includes (IMPORTS), the
#   rooms above it that it reaches only through the interface they share and implement (DRIVES,
#   the window room and its display), the headers of its folder that other rooms may include
#   (SHARES; every other header of the folder is private to it) and the outside libraries its
#   code compiles against (LIBS). A TESTS_ONLY room serves the tests and is made only when they
#   are built.
#
# kinemo_add_platform_rooms(<order>...)
#   Makes an object library platform_<room> of every room of the order (ARCHITECTURE.md's) whose
#   folder holds sources (a room not declared imports and shares nothing), and refuses an
#   import that breaks the order or a folder that is not a room. A room compiles against a
#   folder of links of its own: its own folder and the shared headers of what it imports and
#   drives, beside the public headers. So a room that includes another room's
#   private header, or a header of a room above it, does not compile; the configure already
#   names such an include when it is written plainly in the room's folder. Sets
#   PLATFORM_ROOM_TARGETS to the targets of the library's rooms (TESTS_ONLY rooms not among them)
#   and PLATFORM_ROOM_LIBS to the outside libraries they need.

macro(kinemo_platform_room room)
  cmake_parse_arguments(PLATFORM_ROOM_${room} "TESTS_ONLY" ""
                        "IMPORTS;DRIVES;SHARES;LIBS" ${ARGN})
endmacro()

# The folder of links that room <room> compiles against.
function(_kinemo_room_view room out)
  set(view ${CMAKE_CURRENT_BINARY_DIR}/room_views/${room})
  # Made afresh on every configure, so that a header no longer shared disappears from it. The
  # build follows the links to the headers, so remaking them rebuilds nothing.
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${room} ${view}/${room} SYMBOLIC)
  set(headers)
  foreach(other IN LISTS PLATFORM_ROOM_${room}_IMPORTS PLATFORM_ROOM_${room}_DRIVES)
    foreach(header IN LISTS PLATFORM_ROOM_${other}_SHARES)
      list(APPEND headers ${other}/${header})
    endforeach()
  endforeach()
  foreach(header IN LISTS headers)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "platform room ${room}: ${header} does not exist")
    endif()
    get_filename_component(folder ${view}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${view}/${header} SYMBOLIC)
  endforeach()
  set(${out} ${view} PARENT_SCOPE)
  set(${out}_HEADERS ${headers} PARENT_SCOPE)
endfunction()

# The compiler refuses an include across a wall with "No such file"; this says which wall, at
# configure time, for the includes written plainly in the room's folder.
function(_kinemo_check_room_includes room allowed)
  file(GLOB files ${CMAKE_CURRENT_SOURCE_DIR}/${room}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${room}/*.h)
  set(problems)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "\"(([a-z]+)/[^\"]+)\"" matched "${line}")
      set(header ${CMAKE_MATCH_1})
      set(other ${CMAKE_MATCH_2})
      if(other STREQUAL room OR NOT other IN_LIST order OR header IN_LIST allowed)
        continue()
      endif()
      file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${file})
      if(DEFINED PLATFORM_ROOM_${other}_SHARES)
        set(offer "${other} shares ${PLATFORM_ROOM_${other}_SHARES}")
      else()
        set(offer "${other} shares nothing")
      endif()
      string(REPLACE ";" " " offer "${offer}")
      list(APPEND problems "  ${name} includes ${header}: ${offer}")
    endforeach()
  endforeach()
  if(problems)
    string(REPLACE ";" "\n" problems "${problems}")
    set(sees ${PLATFORM_ROOM_${room}_IMPORTS} ${PLATFORM_ROOM_${room}_DRIVES})
    string(REPLACE ";" " " sees "${sees}")
    message(FATAL_ERROR "platform room ${room} includes headers it may not see (it sees the "
                        "shared headers of: ${sees}; ARCHITECTURE.md lists what each room "
                        "shares):\n${problems}")
  endif()
endfunction()

function(kinemo_add_platform_rooms)
  set(order ${ARGN})
  # Every folder with sources is a room of the order.
  file(GLOB entries RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${entry} AND NOT entry STREQUAL "include")
      file(GLOB room_files ${CMAKE_CURRENT_SOURCE_DIR}/${entry}/*.cpp
                           ${CMAKE_CURRENT_SOURCE_DIR}/${entry}/*.h)
      if(room_files AND NOT entry IN_LIST order)
        message(FATAL_ERROR "platform/${entry} is not in the room order (ARCHITECTURE.md)")
      endif()
    endif()
  endforeach()

  set(targets)
  set(libraries)
  set(below)
  foreach(room IN LISTS order)
    set(above ${order})
    list(REMOVE_ITEM above ${below} ${room})
    # Imports lie below the room, driven rooms above it.
    set(allowed_IMPORTS ${below})
    set(allowed_DRIVES ${above})
    set(side_IMPORTS below)
    set(side_DRIVES above)
    foreach(relation IMPORTS DRIVES)
      foreach(other IN LISTS PLATFORM_ROOM_${room}_${relation})
        if(NOT other IN_LIST allowed_${relation})
          string(TOLOWER ${relation} verb)
          message(FATAL_ERROR "platform room ${room} ${verb} ${other}, which is not "
                              "${side_${relation}} it in the room order (${order})")
        endif()
      endforeach()
    endforeach()
    list(APPEND below ${room})

    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${room}/*.cpp)
    if(NOT sources OR (PLATFORM_ROOM_${room}_TESTS_ONLY AND NOT KINEMO_BUILD_TESTS))
      continue()
    endif()
    _kinemo_room_view(${room} view)
    _kinemo_check_room_includes(${room} "${view_HEADERS}")
    add_library(platform_${room} OBJECT ${sources})
    target_include_directories(platform_${room} PRIVATE ${view})
    target_link_libraries(platform_${room} PRIVATE platform_headers kinemo_options
                                                   ${PLATFORM_ROOM_${room}_LIBS})
    if(NOT PLATFORM_ROOM_${room}_TESTS_ONLY)
      list(APPEND targets platform_${room})
      list(APPEND libraries ${PLATFORM_ROOM_${room}_LIBS})
    endif()
  endforeach()
  set(PLATFORM_ROOM_TARGETS ${targets} PARENT_SCOPE)
  set(PLATFORM_ROOM_LIBS ${libraries} PARENT_SCOPE)
endfunction()

# kinemo_add_room_probe(<test name> <room> <source> ACCEPTED | REFUSED <header>)
#   A test that compiles <source> as a file of <room> would be compiled: ACCEPTED passes when it
#   compiles, REFUSED when the compiler stops because it cannot find <header>.
function(kinemo_add_room_probe name room source verdict)
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${name}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
            "-I$<JOIN:$<TARGET_PROPERTY:platform_${room},INCLUDE_DIRECTORIES>,;-I>" ${source}
    COMMAND_EXPAND_LISTS)
  if(verdict STREQUAL "REFUSED")
    set_tests_properties(${name} PROPERTIES
                         PASS_REGULAR_EXPRESSION "${ARGN}: No such file or directory")
  endif()
endfunction()

# kinemo_check_room_table(<markdown file> <order>...)
#   Stops the configure unless the file's room table (rows "| `room` | imports | shares |",
#   imports as "a, b; drives c") gives the rooms in <order> with the declared imports, driven
#   rooms and shared headers, so that the page and the build cannot drift apart.
function(kinemo_check_room_table file)
  set(order ${ARGN})
  file(STRINGS ${file} rows REGEX "^\\| `[a-z]+` \\|")
  set(rooms)
  foreach(row IN LISTS rows)
    string(REGEX MATCH "^\\| `([a-z]+)` \\|([^|]*)\\|([^|]*)\\|" matched "${row}")
    set(room ${CMAKE_MATCH_1})
    set(imports_text "${CMAKE_MATCH_2}")
    set(shares_text "${CMAKE_MATCH_3}")
    list(APPEND rooms ${room})
    set(drives)
    if(imports_text MATCHES "^(.*); *drives (.*)$")
      set(imports_text "${CMAKE_MATCH_1}")
      string(REGEX MATCHALL "[a-z]+" drives "${CMAKE_MATCH_2}")
    endif()
    string(REGEX MATCHALL "[a-z]+" imports "${imports_text}")
    string(REGEX MATCHALL "[A-Za-z0-9_./]+\\.h" shares "${shares_text}")
    foreach(part IMPORTS DRIVES SHARES)
      string(TOLOWER ${part} name)
      set(documented ${${name}})
      set(declared ${PLATFORM_ROOM_${room}_${part}})
      list(SORT documented)
      list(SORT declared)
      if(NOT "${documented}" STREQUAL "${declared}")
        message(FATAL_ERROR "${file}: room ${room} ${name} '${documented}', but its declaration "
                            "in platform/CMakeLists.txt says '${declared}'")
      endif()
    endforeach()
  endforeach()
  if(NOT "${rooms}" STREQUAL "${order}")
    message(FATAL_ERROR "${file}: the room table gives the rooms as '${rooms}', the build as "
                        "'${order}'")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
endfunction()
