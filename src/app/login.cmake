# Login page support: the input check and the commands the login page calls.
add_library(aq_login STATIC
  ${CMAKE_CURRENT_LIST_DIR}/login_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login_commands.cpp)
target_include_directories(aq_login PUBLIC ${AQ_SOURCE_DIR}/src)
target_link_libraries(aq_login PUBLIC aq_commands aq_client aq_store PkgConfig::SODIUM
  nlohmann_json::nlohmann_json)
