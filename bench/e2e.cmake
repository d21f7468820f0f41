# Whole pages from English into Portuguese through the warm installed server
# (beside the pass-through of the same pages), the server's memory per
# translation object, and the engine's time per phase.
if(TARGET nolvex_data)
  nolvex_bench(e2e_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e_bench.cpp LIBS nvnolvexps nvengine nvdic nvscanner)
  target_compile_definitions(e2e_bench PRIVATE NV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" NV_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(e2e_bench nolvex_data enparse ptparse enpttransfer Nolvex nolvex-translate nvsettings-seed
    nvsettings nvregsvr wordbank uilocale)
endif()
