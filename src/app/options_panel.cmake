# The options panel's rules and commands, and when the main page syncs the options.
add_library(aq_options STATIC
  ${CMAKE_CURRENT_LIST_DIR}/options_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_sync_hooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options_commands.cpp)
target_include_directories(aq_options PUBLIC ${AQ_SOURCE_DIR}/src)
target_link_libraries(aq_options PUBLIC aq_commands aq_client aq_store nlohmann_json::nlohmann_json)
