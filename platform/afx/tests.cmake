# The framework room's tests. Besides the default registration, the test executable carries
# string resources of its own; the tests load two plug-ins with resources of their own and a
# resource-only language module; and a German locale is compiled for the formatting tests when
# the system has the locale sources, so that they never depend on installed locales.
kinemo_add_tests(NAME platform_afx_tests DIR afx/tests LIBS platform)
if(TARGET platform_afx_tests)
  target_include_directories(platform_afx_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set(fixtures ${CMAKE_CURRENT_SOURCE_DIR}/afx/tests/fixtures)
  string(REPEAT "part of a string longer than a first buffer; " 12 long_text)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/afx_long_string.rc
       "STRINGTABLE\nBEGIN\n    IDS_AFX_LONG \"${long_text}\"\nEND\n")
  kinemo_add_resources(platform_afx_tests ${fixtures}/afx_tests.rc)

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

  find_program(KINEMO_LOCALEDEF localedef)
  if(KINEMO_LOCALEDEF AND EXISTS /usr/share/i18n/locales/de_DE)
    set(locales ${CMAKE_CURRENT_BINARY_DIR}/afx_test_locales)
    # A failure only leaves the locale out; the test then looks for an installed one.
    add_custom_command(OUTPUT ${locales}/stamp
      COMMAND ${KINEMO_LOCALEDEF} -i de_DE -f UTF-8 ${locales}/de_DE.UTF-8 || true
      COMMAND ${CMAKE_COMMAND} -E touch ${locales}/stamp
      COMMENT "Compiling a German locale for the framework tests")
    add_custom_target(afx_test_locales DEPENDS ${locales}/stamp)
    add_dependencies(platform_afx_tests afx_test_locales)
    target_compile_definitions(platform_afx_tests PRIVATE KINEMO_TEST_LOCALES="${locales}")
  endif()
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
