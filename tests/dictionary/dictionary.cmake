# Entries, generation, the dictionary stack and the wordbank server.
nolvex_test(dictionary_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Entries_test.cpp ${CMAKE_CURRENT_LIST_DIR}/Lookup_test.cpp
  LIBS nvdic)
