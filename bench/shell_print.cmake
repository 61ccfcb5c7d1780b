# A contact-sheet page of 20 cells at 300 dpi drawn by the strip's OnPrint and written to a PDF,
# beside the frame renderer drawing the same cells into a memory DC.
kinemo_add_benchmark(NAME shell_print_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_print_bench.cpp
                     LIBS kinemo_shell kinemo_model vdibcore_testing Palisk platform)
