# The file-type catalogue: names to types by extension beside a hash map of the same
# extensions, and the start-up load of the application's types.
kinemo_add_benchmark(NAME formats_catalogue_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/formats_catalogue.cpp
                     LIBS kinemo_formats Palisk platform)
