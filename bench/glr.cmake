# The generalised LR parser on the English tables, rule actions that only accept.
nolvex_bench(glr_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/glr_bench.cpp
  LIBS nvglr enparse_tables nvfoundation)
