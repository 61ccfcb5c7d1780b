# The framework room's tests. Besides the default registration, the test executable carries
# string resources of its own; the tests load two plug-ins with resources of their own and a
# resource-only language module; and a German locale is compiled for the formatting tests when
# the system has the locale sources, so that they never depend on installed locales.
kinemo_add_tests(NAME platform_afx_tests DIR afx/tests LIBS platform)
if(TARGET platform_afx_tests)
  target_include_directories(platform_afx_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set(fixtures ${CMAKE_CURRENT_SOURCE_DIR}/afx/tests/fixtures)
  string(REPEAT "part of a string longer than a first buffer; " 12 long_text)
  kinemo_write_file(${CMAKE_CURRENT_BINARY_DIR}/afx_long_string.rc
                    "STRINGTABLE\nBEGIN\n    IDS_AFX_LONG \"${long_text}\"\nEND\n")
  kinemo_add_resources(platform_afx_tests ${fixtures}/afx_tests.rc)
  target_compile_definitions(platform_afx_tests PRIVATE
                             KINEMO_AFX_TEST_IMAGES="${CMAKE_CURRENT_SOURCE_DIR}/afx/tests/images")

  foreach(plugin One Two)
    kinemo_add_plugin(AfxTestPlugin${plugin} SOURCES ${fixtures}/afx_test_plugin.cpp
                      EXPORTS AfxTestPluginGreeting AfxTestPluginInstance AfxTestPluginState
                              AfxTestPluginSetResourceHandle AfxTestPluginThingModule
                              AfxTestPluginCallBack AfxTestPluginCatchFileException)
    target_link_libraries(AfxTestPlugin${plugin} PRIVATE platform)
    string(TOLOWER ${plugin} name)
    kinemo_add_resources(AfxTestPlugin${plugin} ${fixtures}/afx_plugin_${name}.rc)
  endforeach()
  kinemo_add_resource_library(AfxTestLanguage ${fixtures}/afx_test_language.rc)
  add_dependencies(platform_afx_tests AfxTestPluginOne AfxTestPluginTwo AfxTestLanguage)

  kinemo_add_test_locale(platform_afx_tests KINEMO_TEST_LOCALES)
endif()

# Two plug-ins with application objects of their own, for the window half's module-state tests.
if(TARGET platform_afx_tests)
  foreach(plugin One Two)
    kinemo_add_plugin(AfxAppPlugin${plugin} SOURCES ${fixtures}/afx_app_plugin.cpp
                      EXPORTS AfxAppPluginCurrentApp AfxAppPluginOwnApp AfxAppPluginDescribe
                              AfxAppPluginThrows)
    target_link_libraries(AfxAppPlugin${plugin} PRIVATE platform)
    string(TOLOWER ${plugin} name)
    kinemo_add_resources(AfxAppPlugin${plugin} ${fixtures}/afx_plugin_${name}.rc)
  endforeach()
  add_dependencies(platform_afx_tests AfxAppPluginOne AfxAppPluginTwo)
endif()
