# Outside libraries of the platform layer: FreeType and fontconfig for the GDI room's fonts.
find_package(Freetype REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
target_link_libraries(platform PRIVATE Freetype::Freetype PkgConfig::FONTCONFIG)
