# The drawing room's stroke outlines and fills of a long curved path, beside the GDI room's
# WidenPath + FillPath and cairo's stroke of the same path, in the same run.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_CAIRO REQUIRED IMPORTED_TARGET cairo)
kinemo_add_benchmark(NAME drawing_stroke_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/drawing_stroke.cpp
                     LIBS kinemo_drawing kinemo_model common_ui Palisk platform
                          PkgConfig::BENCH_CAIRO)
