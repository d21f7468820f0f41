nolvex_bench(uploader_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/uploader_bench.cpp LIBS nvuploader)
