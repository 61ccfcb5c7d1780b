# The editor's start-up to its first idle moment, beside a bare framework MDI application with
# the same menu, in the same run.
kinemo_add_benchmark(NAME shell_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_bench.cpp
                     LIBS kinemo_shell platform)
