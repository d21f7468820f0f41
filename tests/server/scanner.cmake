# Tests of the byte pipes, the inline-tag runs and the scanners.
nolvex_test(scanner_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pipe_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/textattr_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/scan_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/html_entities_test.cpp
  LIBS nvscanner)
