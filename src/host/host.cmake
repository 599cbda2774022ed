# The desktop host `aqualith`, its browser mode, and the compiled-in page files.
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(HOST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# Build-time tool: page files -> Brotli table.
add_executable(aq_assetgen ${CMAKE_CURRENT_LIST_DIR}/asset_gen.cpp)
target_link_libraries(aq_assetgen PRIVATE PkgConfig::BROTLIENC)

# Every file of web/ under its own path, and the page's npm modules under
# /vendor/, where the import map of index.html points.
set(AQ_WEB_DIR ${AQ_SOURCE_DIR}/web)
set(AQ_NODE_DIR ${AQ_SOURCE_DIR}/node_modules)
file(GLOB_RECURSE AQ_WEB_FILES CONFIGURE_DEPENDS ${AQ_WEB_DIR}/*)
set(AQ_VENDOR_FILES
  "/vendor/preact.mjs=${AQ_NODE_DIR}/preact/dist/preact.mjs"
  "/vendor/preact-hooks.mjs=${AQ_NODE_DIR}/preact/hooks/dist/hooks.mjs"
  "/vendor/htm.mjs=${AQ_NODE_DIR}/htm/dist/htm.module.js"
  "/vendor/htm-preact.mjs=${AQ_NODE_DIR}/htm/preact/index.module.js"
)
# The page as served: its modules packed into one (app.js), its sheets into one
# (styles/app.css), and an index.html that loads those. The source index.html
# stays reachable as modules.html, the same page from its modules.
find_program(AQ_NODE node REQUIRED)
set(AQ_PACK_DIR ${CMAKE_CURRENT_BINARY_DIR}/page)
set(AQ_PACK_OUTPUTS ${AQ_PACK_DIR}/index.html ${AQ_PACK_DIR}/app.js ${AQ_PACK_DIR}/styles/app.css)
if(NOT EXISTS ${AQ_NODE_DIR}/esbuild/package.json)
  message(FATAL_ERROR "esbuild is missing: run scripts/setup (npm ci)")
endif()
add_custom_command(
  OUTPUT ${AQ_PACK_OUTPUTS}
  COMMAND ${AQ_NODE} ${CMAKE_CURRENT_LIST_DIR}/pack_page.mjs ${AQ_WEB_DIR} ${AQ_PACK_DIR}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/pack_page.mjs ${AQ_WEB_FILES} ${AQ_NODE_DIR}/esbuild/package.json
          ${AQ_NODE_DIR}/preact/package.json ${AQ_NODE_DIR}/htm/package.json
  COMMENT "Packing the page's modules and sheets"
  VERBATIM)

set(_aq_manifest "")
set(_aq_asset_inputs ${AQ_PACK_OUTPUTS})
foreach(_f IN LISTS AQ_WEB_FILES)
  file(RELATIVE_PATH _rel ${AQ_WEB_DIR} ${_f})
  if(_rel STREQUAL "index.html")
    set(_rel "modules.html")
  endif()
  string(APPEND _aq_manifest "/${_rel}\t${_f}\n")
  list(APPEND _aq_asset_inputs ${_f})
endforeach()
string(APPEND _aq_manifest "/index.html\t${AQ_PACK_DIR}/index.html\n")
string(APPEND _aq_manifest "/app.js\t${AQ_PACK_DIR}/app.js\n")
string(APPEND _aq_manifest "/styles/app.css\t${AQ_PACK_DIR}/styles/app.css\n")
# The desktop's own side of the bridge, put into the page by the host.
string(APPEND _aq_manifest "/desktop-bridge.js\t${CMAKE_CURRENT_LIST_DIR}/desktop_bridge.js\n")
list(APPEND _aq_asset_inputs ${CMAKE_CURRENT_LIST_DIR}/desktop_bridge.js)
foreach(_pair IN LISTS AQ_VENDOR_FILES)
  string(FIND "${_pair}" "=" _eq)
  string(SUBSTRING "${_pair}" 0 ${_eq} _url)
  math(EXPR _eq "${_eq} + 1")
  string(SUBSTRING "${_pair}" ${_eq} -1 _file)
  if(NOT EXISTS ${_file})
    message(FATAL_ERROR "${_file} is missing: run scripts/setup (npm ci)")
  endif()
  string(APPEND _aq_manifest "${_url}\t${_file}\n")
  list(APPEND _aq_asset_inputs ${_file})
endforeach()
set(AQ_ASSET_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/assets.manifest)
file(CONFIGURE OUTPUT ${AQ_ASSET_MANIFEST} CONTENT "${_aq_manifest}")
set(AQ_ASSET_TABLE ${CMAKE_CURRENT_BINARY_DIR}/asset_table.cpp)
add_custom_command(
  OUTPUT ${AQ_ASSET_TABLE}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:aq_assetgen> ${AQ_ASSET_MANIFEST} ${AQ_ASSET_TABLE}
  DEPENDS aq_assetgen ${AQ_ASSET_MANIFEST} ${_aq_asset_inputs}
  COMMENT "Packing the page files"
  VERBATIM)

# Everything that needs no display: assets, settings, permissions, browser mode.
add_library(aq_hostcore STATIC
  ${CMAKE_CURRENT_LIST_DIR}/assets.cpp
  ${AQ_ASSET_TABLE}
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permissions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_head.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glib_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_commands.cpp)
target_include_directories(aq_hostcore PUBLIC ${AQ_SOURCE_DIR}/src)
target_link_libraries(aq_hostcore PUBLIC aq_commands aq_store aq_launcher PkgConfig::GLIB PkgConfig::BROTLIDEC PkgConfig::SODIUM PkgConfig::HOST_HTTPLIB Threads::Threads)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/settings.cpp PROPERTIES
  COMPILE_DEFINITIONS "AQ_SERVICE_URL_DEFAULT=\"${AQ_SERVICE_URL}\";AQ_UPDATE_PUBKEY_DEFAULT=\"${AQ_UPDATE_PUBKEY}\"")

# The GTK window and web view.
add_library(aq_desktop STATIC
  ${CMAKE_CURRENT_LIST_DIR}/desktop_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/opener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/book_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/book_print.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save_dialog.cpp)
target_link_libraries(aq_desktop PUBLIC aq_hostcore aq_book PkgConfig::GTK3 PkgConfig::WEBKITGTK)

# The stores, the service client and the modules' commands behind the bridge.
add_library(aq_appcore STATIC ${CMAKE_CURRENT_LIST_DIR}/app_core.cpp ${CMAKE_CURRENT_LIST_DIR}/browser_pages.cpp)
target_link_libraries(aq_appcore PUBLIC aq_hostcore aq_login aq_mainpage aq_options aq_updatecheck aq_service_pages aq_client aq_refdata aq_store aq_commands)

add_executable(aqualith ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(aqualith PRIVATE aq_desktop aq_appcore aq_updater aq_launcher CLI11::CLI11)

include(GNUInstallDirs)
install(TARGETS aqualith RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${AQ_SOURCE_DIR}/data/desktop/com.qorvex.x64.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(_icon "32x32.png=32x32" "128x128.png=128x128" "128x128@2x.png=256x256")
  string(REPLACE "=" ";" _icon "${_icon}")
  list(GET _icon 0 _file)
  list(GET _icon 1 _size)
  install(FILES ${AQ_SOURCE_DIR}/data/desktop/icons/${_file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}/apps RENAME aqualith.png)
endforeach()
