# The settings store server, its seeding command and the registration command.
add_library(nvsettings MODULE ${CMAKE_CURRENT_LIST_DIR}/settings/SettingsStore.cpp)
set_target_properties(nvsettings PROPERTIES PREFIX "" SUFFIX ".so" CXX_VISIBILITY_PRESET hidden)
target_link_libraries(nvsettings PRIVATE nvplatform)

add_executable(nvsettings-seed ${CMAKE_CURRENT_LIST_DIR}/settings/nvsettings_seed.cpp)
target_link_libraries(nvsettings-seed PRIVATE nvplatform)
add_dependencies(nvsettings-seed nvsettings)

add_executable(nvregsvr ${CMAKE_CURRENT_LIST_DIR}/tools/nvregsvr.cpp)
target_link_libraries(nvregsvr PRIVATE nvplatform)
