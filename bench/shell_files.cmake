# The file commands on a sample GIF: the document's open (a full read composed into frames)
# beside the open dialog's information read, and a save on the direct path beside the GIF
# writer alone.
kinemo_add_benchmark(NAME shell_files_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_files_bench.cpp
                     LIBS kinemo_shell kinemo_formats kinemo_model Palisk platform)
if(TARGET shell_files_bench)
  target_compile_definitions(shell_files_bench PRIVATE
                             KINEMO_BENCH_TESTDATA="${KINEMO_TESTDATA_DIR}")
endif()
