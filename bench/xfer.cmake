# Whole pages translated by the engine with the test modules over the test
# dictionary: through the HTML scanner, and sentence by sentence without it.
if(TARGET nvengine_fixtures)
  nolvex_bench(xfer_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/xfer_bench.cpp LIBS nvengine_fixtures nvscanner)
endif()
