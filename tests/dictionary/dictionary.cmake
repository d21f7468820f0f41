# Entries, generation, the dictionary stack and the wordbank server.
nolvex_test(dictionary_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Entries_test.cpp ${CMAKE_CURRENT_LIST_DIR}/Lookup_test.cpp
  LIBS nvdic)

# The server through COM activation: the folders are read once per process, so it
# runs as a program of its own.
nolvex_test(dicserver_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/DicServer_test.cpp LIBS nvdic)
add_dependencies(dicserver_tests wordbank nvsettings)
