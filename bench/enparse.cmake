nolvex_bench(enparse_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/enparse_bench.cpp
  LIBS enparse_code nvtextattr nvfoundation)
