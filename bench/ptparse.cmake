nolvex_bench(ptparse_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ptparse_bench.cpp LIBS ptparse_words)
