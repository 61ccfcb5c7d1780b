# The drawing room's glyph bitmaps beside FreeType's own load and render; a long brush stroke
# beside a plain loop blending the same dabs; a large fill beside a plain queue fill.
find_package(Freetype REQUIRED)
kinemo_add_benchmark(NAME drawing_text_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/drawing_text.cpp
                     LIBS kinemo_drawing kinemo_model common_ui vdibcore Palisk platform
                          Freetype::Freetype)
