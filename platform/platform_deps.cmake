# Outside libraries of the platform layer, given to the rooms that use them (CMakeLists.txt):
# FreeType and fontconfig for the GDI room's fonts, CUPS and cairo (PDF) for its printing; Xlib for the X11 display, with MIT-SHM (in
# Xext) to put pictures on a local X server without copying them through the socket, and XFixes
# to hear of every new owner of the clipboard.
find_package(Freetype REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
find_package(Cups REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf)
find_package(X11 REQUIRED)
# libavcodec decodes and encodes the AVI codecs the vfw room does not handle itself.
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavcodec libavutil)
# The display's tests drive a private X server through Xlib and XTest; their target is made
# after this file is read, so the link is added at the end of the folder.
function(kinemo_link_display_tests)
  if(TARGET platform_display_tests AND TARGET X11::Xtst)
    target_link_libraries(platform_display_tests PRIVATE X11::X11 X11::Xtst)
  endif()
endfunction()
cmake_language(DEFER CALL kinemo_link_display_tests)
