# Transfer, template expansion and generation: the test modules over the test
# dictionary, sentence by sentence and whole pages through the HTML scanner.
nolvex_test(xfer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/xfer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xfer_parse_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xfer_page_test.cpp
  LIBS nvengine_fixtures nvscanner)
