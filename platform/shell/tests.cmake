# The shell room's tests, with a small program that records the arguments it was started with;
# the tests stand it in for the desktop's tools through PATH.
kinemo_add_tests(NAME platform_shell_tests DIR shell/tests LIBS platform)
if(TARGET platform_shell_tests)
  add_executable(shell_argv_recorder ${CMAKE_CURRENT_SOURCE_DIR}/shell/tests/programs/argv_recorder.cpp)
  target_link_libraries(shell_argv_recorder PRIVATE kinemo_options)
  add_dependencies(platform_shell_tests shell_argv_recorder)
  target_include_directories(platform_shell_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(platform_shell_tests PRIVATE
                             KINEMO_ARGV_RECORDER="$<TARGET_FILE:shell_argv_recorder>")
endif()
