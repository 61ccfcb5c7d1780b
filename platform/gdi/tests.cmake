# The GDI room's tests; the printing cases talk to CUPS themselves (which server to ask), so
# they link its client library.
kinemo_add_tests(NAME platform_gdi_tests DIR gdi/tests LIBS platform)
if(TARGET platform_gdi_tests)
  target_include_directories(platform_gdi_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(platform_gdi_tests PRIVATE Cups::Cups)
endif()
