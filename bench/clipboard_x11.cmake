# The clipboard on a private X server: a 32 MB picture rendered on request and read by xclip,
# beside the same bytes served by xclip itself (XTest and XFixes only for the shared header).
find_package(X11)
if(X11_FOUND AND TARGET X11::Xtst AND TARGET X11::Xfixes)
  kinemo_add_benchmark(NAME clipboard_x11_bench
                       SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/clipboard_x11_bench.cpp
                       LIBS platform X11::X11 X11::Xtst X11::Xfixes)
  target_include_directories(clipboard_x11_bench PRIVATE ${CMAKE_SOURCE_DIR}/platform)
endif()
