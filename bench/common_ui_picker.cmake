# The hue ring picker's creation and hue update, beside StretchDIBits of its display copy.
kinemo_add_benchmark(NAME common_ui_picker_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/common_ui_picker_bench.cpp
                     LIBS common_ui vdibcore Palisk platform)
