nolvex_bench(locale_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/locale_bench.cpp LIBS nvuitext nvlocalewriter)
