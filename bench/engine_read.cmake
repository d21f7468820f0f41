# Reading and grouping sentences with the engine's test modules and the dictionary
# in memory (needs the tests' fixtures).
if(TARGET nvengine_fixtures)
  nolvex_bench(engine_read_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_read_bench.cpp LIBS nvengine_fixtures)
endif()
