# The browser side of the stand-in layer.
nolvex_test(browser_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser/stand_in_test.cpp
  LIBS nvbrowserlayer)
