nolvex_bench(dicstore_bench SOURCES DicStore_bench.cpp LIBS nvdicstore)
