# The window room's tests: the default registration plus the dialog templates the tests
# create dialogs from, compiled into the test executable.
kinemo_add_tests(NAME platform_user_tests DIR user/tests LIBS platform)
if(TARGET platform_user_tests)
  target_include_directories(platform_user_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  kinemo_add_resources(platform_user_tests ${CMAKE_CURRENT_SOURCE_DIR}/user/tests/resources/user_tests.rc
    INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/user/tests/images
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/user/tests/images/test_cursor.cur)
  target_compile_definitions(platform_user_tests PRIVATE
                             KINEMO_USER_TEST_IMAGES="${CMAKE_CURRENT_SOURCE_DIR}/user/tests/images")
endif()
