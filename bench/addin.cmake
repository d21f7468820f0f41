# Pages through the add-in's page filter in the stand-in browser: passed through,
# and through a pooled translation object in process.
nolvex_bench(addin_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/addin_bench.cpp LIBS nvaddincore nvbrowserhost)
