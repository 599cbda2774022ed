# The tool frame and the tools.
add_library(aq_tools STATIC
  ${CMAKE_CURRENT_LIST_DIR}/frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calcbook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipe_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tool_1001.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tool_1004.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tool_3001.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless.cpp)
target_include_directories(aq_tools PUBLIC ${AQ_SOURCE_DIR}/src)
target_link_libraries(aq_tools PUBLIC aq_calc aq_store aq_refdata nlohmann_json::nlohmann_json)
