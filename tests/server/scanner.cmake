# Tests of the byte pipes and the scanners.
nolvex_test(scanner_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pipe_test.cpp
  LIBS nvscanner)
