# HpglImport: two real plotter files of the shared corpus imported (interpreter, metafile) beside
# hp2xx rendering the same file to PNG, where it is installed.
kinemo_add_benchmark(NAME filters_hpgl_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/filters_hpgl.cpp
                     LIBS hpgl_import platform)
