# The common dialogs: filling the open dialog for a large folder and the font dialog for the
# installed families, each beside the desktop's own tool doing the same listing.
kinemo_add_benchmark(NAME comdlg_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/comdlg_bench.cpp
                     LIBS platform)
target_include_directories(comdlg_bench PRIVATE ${CMAKE_SOURCE_DIR}/platform)
