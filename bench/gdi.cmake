# The GDI room: block transfers against a plain copy of the same bytes.
kinemo_add_benchmark(NAME gdi_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gdi_bench.cpp LIBS platform)
target_include_directories(gdi_bench PRIVATE ${CMAKE_SOURCE_DIR}/platform)
