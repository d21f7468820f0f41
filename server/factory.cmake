# The class factory, compiled once and linked into each server module; its
# symbols stay private to the module that links it.
add_library(nvfactory STATIC ${CMAKE_CURRENT_LIST_DIR}/Factory.cpp)
set_target_properties(nvfactory PROPERTIES CXX_VISIBILITY_PRESET hidden)
target_link_libraries(nvfactory PUBLIC nvplatform)
