# The dispatcher every page command goes through.
add_library(aq_commands STATIC ${CMAKE_CURRENT_LIST_DIR}/commands.cpp)
target_include_directories(aq_commands PUBLIC ${AQ_SOURCE_DIR}/src)
target_link_libraries(aq_commands PUBLIC nlohmann_json::nlohmann_json)
