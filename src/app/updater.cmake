# The updater: release manifest, package download, minisign verification and
# the platform's install step.
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
# Version texts, shared with the launcher, which needs nothing else.
add_library(aq_versions STATIC ${CMAKE_CURRENT_LIST_DIR}/versions.cpp)
target_include_directories(aq_versions PUBLIC ${AQ_SOURCE_DIR}/src)
add_library(aq_updater STATIC
  ${CMAKE_CURRENT_LIST_DIR}/release_manifest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minisign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signed_release.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package_download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_install_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater.cpp)
target_include_directories(aq_updater PUBLIC ${AQ_SOURCE_DIR}/src)
target_link_libraries(aq_updater PUBLIC aq_versions aq_client aq_commands PkgConfig::SODIUM PkgConfig::CURL
  PkgConfig::LIBARCHIVE nlohmann_json::nlohmann_json)
