# The common dialogs' tests, with the child templates they give the dialogs and the stored
# looks of each dialog.
kinemo_add_tests(NAME platform_comdlg_tests DIR comdlg/tests LIBS platform)
if(TARGET platform_comdlg_tests)
  target_include_directories(platform_comdlg_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  kinemo_add_resources(platform_comdlg_tests
                       ${CMAKE_CURRENT_SOURCE_DIR}/comdlg/tests/resources/comdlg_tests.rc
                       INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_compile_definitions(platform_comdlg_tests PRIVATE
                             KINEMO_COMDLG_TEST_IMAGES="${CMAKE_CURRENT_SOURCE_DIR}/comdlg/tests/images")
endif()
