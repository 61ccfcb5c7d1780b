# The editor's anti-aliased curves and lines against FreeType's stroker and smooth rasteriser on
# the same shapes.
find_package(Freetype REQUIRED)
kinemo_add_benchmark(NAME controls_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/controls_bench.cpp
                     LIBS kinemo_controls common_ui Palisk platform Freetype::Freetype)
