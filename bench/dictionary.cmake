nolvex_bench(dictionary_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/Dictionary_bench.cpp LIBS nvdic)
