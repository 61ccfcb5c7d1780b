# Palisk: the block operations with 20,000 live blocks, against the platform's own calls.
kinemo_add_benchmark(NAME palisk_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/palisk_bench.cpp
                     LIBS Palisk platform)
