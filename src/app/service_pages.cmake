# The work-order and invitation pages: their rules and commands.
add_library(aq_service_pages STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gongdan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gongdan_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/held_pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/invite_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_pages.cpp)
target_include_directories(aq_service_pages PUBLIC ${AQ_SOURCE_DIR}/src)
target_link_libraries(aq_service_pages PUBLIC aq_commands aq_client aq_store PkgConfig::SODIUM
  nlohmann_json::nlohmann_json)
