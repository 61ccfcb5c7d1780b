# The framework's frames: an idle pass over a frame's bars against plain sends, and a one-line
# scroll of a large scaled view against its full repaint.
kinemo_add_benchmark(NAME afx_docview_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/afx_docview_bench.cpp LIBS platform)
kinemo_add_resources(afx_docview_bench ${CMAKE_CURRENT_SOURCE_DIR}/afx_docview_bench.rc)
