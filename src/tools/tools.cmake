# The tool frame and the tools: every .cpp here. A tool is one file
# tool_<id>.cpp defining tool<id>(); the registry's list is generated from those files.
file(GLOB _aq_tool_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tool_[0-9][0-9][0-9][0-9].cpp)
list(SORT _aq_tool_files)
set(_aq_tool_list "")
foreach(_f ${_aq_tool_files})
  string(REGEX MATCH "tool_([0-9]+)\\.cpp$" _m ${_f})
  string(APPEND _aq_tool_list "AQ_TOOL(${CMAKE_MATCH_1})\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/tools/tool_list.inc CONTENT "${_aq_tool_list}" @ONLY)

file(GLOB _aq_tools_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(aq_tools STATIC ${_aq_tools_sources})
target_include_directories(aq_tools PUBLIC ${AQ_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(aq_tools PUBLIC aq_calc aq_store nlohmann_json::nlohmann_json)
# Each tool names its handlers alike (initialState, view, ...) in its own file:
# they build one by one, not batched.
set_source_files_properties(${_aq_tool_files} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
  # A tool's declaration leaves out what the session defaults; g++ 12 would
  # warn for every member a designated initialiser leaves out.
  COMPILE_OPTIONS -Wno-missing-field-initializers)
