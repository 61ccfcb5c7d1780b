# The kernel room's tests. Besides the default registration, the test executable carries
# resources of its own and links a test shared library, and the tests load a test plug-in, a
# plug-in that refuses to load and a resource-only module, all built into the program folder.
kinemo_add_tests(NAME platform_kernel_tests DIR kernel/tests LIBS platform)
if(TARGET platform_kernel_tests)
  target_include_directories(platform_kernel_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

  set(fixtures ${CMAKE_CURRENT_SOURCE_DIR}/kernel/tests/resources)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/kernel_test_fixtures)
  set(generated_files ${generated}/table.bin ${generated}/icon.ico ${generated}/pointer.cur
                      ${generated}/picture.bmp)

  # Files the scripts name are made by a generator at build time.
  add_executable(kernel_test_fixture_generator ${fixtures}/generate_fixtures.cpp)
  target_link_libraries(kernel_test_fixture_generator PRIVATE kinemo_options)
  add_custom_command(OUTPUT ${generated_files}
    COMMAND kernel_test_fixture_generator ${generated}
    DEPENDS kernel_test_fixture_generator
    COMMENT "Generating the kernel tests' resource files"
    VERBATIM)

  kinemo_add_resources(platform_kernel_tests ${fixtures}/kernel_tests.rc
                       INCLUDE_DIRS ${generated} DEPENDS ${generated_files})
  kinemo_add_resources(platform_kernel_tests ${fixtures}/kernel_tests_second.rc)
  target_compile_definitions(platform_kernel_tests PRIVATE
                             KINEMO_TEST_FIXTURES="${generated}")

  kinemo_add_plugin(KinemoTestPlugin SOURCES ${fixtures}/test_plugin.cpp
                    EXPORTS KinemoTestPluginAnswer KinemoTestPluginAttachInstance
                            KinemoTestPluginAttachReserved KinemoTestPluginAttachCount
                            KinemoTestPluginThisModule KinemoTestPluginObserveDetach
                            KinemoTestPluginRand)
  target_link_libraries(KinemoTestPlugin PRIVATE platform)
  kinemo_add_resources(KinemoTestPlugin ${fixtures}/test_plugin.rc)

  kinemo_add_plugin(KinemoTestRefusingPlugin SOURCES ${fixtures}/refusing_plugin.cpp
                    EXPORTS KinemoRefusingPluginAnswer)
  target_link_libraries(KinemoTestRefusingPlugin PRIVATE platform)

  kinemo_add_shared_library(KinemoTestLibrary SOURCES ${fixtures}/test_library.cpp)
  target_link_libraries(KinemoTestLibrary PRIVATE platform)
  kinemo_add_resources(KinemoTestLibrary ${fixtures}/test_library.rc)
  target_link_libraries(platform_kernel_tests PRIVATE KinemoTestLibrary)

  kinemo_add_resource_library(KinemoTestLanguage ${fixtures}/test_language.rc)

  add_dependencies(platform_kernel_tests KinemoTestPlugin KinemoTestRefusingPlugin
                   KinemoTestLanguage)
endif()
