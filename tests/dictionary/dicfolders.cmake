# The folders are read once per process: their test runs as a program of its own.
nolvex_test(dicfolders_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/DicFolders_test.cpp LIBS nvdicstore)
add_dependencies(dicfolders_tests nvsettings)
