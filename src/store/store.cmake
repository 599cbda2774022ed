# The local store, the cache, the user and option stores, the device identifier.
add_library(aq_store STATIC
  ${CMAKE_CURRENT_LIST_DIR}/local_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/token_protect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_id.cpp
  ${CMAKE_CURRENT_LIST_DIR}/project_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_linux.cpp)
target_include_directories(aq_store PUBLIC ${AQ_SOURCE_DIR}/src)
target_link_libraries(aq_store PUBLIC aq_calc PkgConfig::SQLITE3 PkgConfig::SODIUM nlohmann_json::nlohmann_json)
