# The controls library's coverage masks: the picker's ring, a filled polygon and a hairline,
# beside FreeType's smooth rasteriser on the same outlines.
find_package(Freetype REQUIRED)
kinemo_add_benchmark(NAME common_ui_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/common_ui_bench.cpp
                     LIBS common_ui Palisk platform Freetype::Freetype)
