# The text choosers' composition of three lines with option 1 (for a 1600 x 1200 animation, which
# no longer sizes the bitmap), time and peak memory, beside FreeType's own anti-aliased rendering
# of the same lines.
find_package(Freetype REQUIRED)
kinemo_add_benchmark(NAME text_composition_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_composition_bench.cpp
                     LIBS kinemo_effecthost Palisk platform Freetype::Freetype)
