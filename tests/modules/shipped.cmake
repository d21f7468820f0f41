# The shipped English-Portuguese pair: the built modules over the compiled
# dictionary of the build.
if(TARGET nolvex_data)
  # Through the engine in the test process: the best analyses of sentences.
  nolvex_test(shipped_pair_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/shipped/parse_test.cpp
    LIBS nvengine nvdic nvscanner)
  target_compile_definitions(shipped_pair_tests PRIVATE NOLVEX_DATA_DIC_DIR="${NOLVEX_DATA_DIC_DIR}")
  add_dependencies(shipped_pair_tests nolvex_data enparse ptparse enpttransfer)

  # End to end: the build installed with scripts/install.sh, pages through the
  # installed server.
  nolvex_test(translation_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/shipped/translate_test.cpp)
  add_dependencies(translation_tests nolvex_data enparse ptparse enpttransfer Nolvex nolvex-translate
    nvsettings-seed nvsettings nvregsvr wordbank uilocale)
endif()
