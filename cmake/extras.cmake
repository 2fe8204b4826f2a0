# Pieces of the build beyond the globbed sources: the loopback HTTP server, the command registry
# and the embedded web interface.

# libsoup's server runs on the GLib main loop; it needs no GTK.
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
target_link_libraries(brevolin_shell PUBLIC PkgConfig::SOUP)

set(BREVOLIN_GENERATED ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${BREVOLIN_GENERATED})

# Every BREVOLIN_COMMANDS(family) block under src/ is collected into one registry, so a new
# command family is one new file.
set(BREVOLIN_COMMAND_REGISTRY ${BREVOLIN_GENERATED}/command_registry.cpp)
add_custom_command(
  OUTPUT ${BREVOLIN_COMMAND_REGISTRY}
  COMMAND ${CMAKE_COMMAND} -DSRC_DIR=${CMAKE_SOURCE_DIR}/src -DOUT=${BREVOLIN_COMMAND_REGISTRY}
          -P ${CMAKE_SOURCE_DIR}/cmake/command_registry.cmake
  DEPENDS ${BREVOLIN_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/command_registry.cmake
  COMMENT "Collecting the command table"
  VERBATIM)

# The web interface: built by its own project when there is one, otherwise a small page of ours.
option(BREVOLIN_WEB "Build the web interface from web/ (off: embed the minimal page)" ON)
add_executable(brevolin_asset_packer ${CMAKE_SOURCE_DIR}/tools/asset_packer.cpp)
target_link_libraries(brevolin_asset_packer PRIVATE PkgConfig::BROTLI)
set(BREVOLIN_ASSETS_SOURCE ${BREVOLIN_GENERATED}/assets_data.cpp)
if(BREVOLIN_WEB AND EXISTS ${CMAKE_SOURCE_DIR}/web/package.json)
  set(BREVOLIN_ASSET_DIR ${CMAKE_SOURCE_DIR}/web/dist)
  file(GLOB_RECURSE BREVOLIN_WEB_INPUTS CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/web/src/* ${CMAKE_SOURCE_DIR}/web/public/*)
  list(APPEND BREVOLIN_WEB_INPUTS ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/package.json
       ${CMAKE_SOURCE_DIR}/web/package-lock.json)
  file(GLOB BREVOLIN_WEB_CONFIGS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*.ts ${CMAKE_SOURCE_DIR}/web/*.json)
  list(APPEND BREVOLIN_WEB_INPUTS ${BREVOLIN_WEB_CONFIGS})
  list(REMOVE_DUPLICATES BREVOLIN_WEB_INPUTS)
  set(BREVOLIN_WEB_STAMP ${BREVOLIN_GENERATED}/web_build.stamp)
  add_custom_command(
    OUTPUT ${BREVOLIN_WEB_STAMP}
    COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${CMAKE_SOURCE_DIR}/web -DSTAMP=${BREVOLIN_WEB_STAMP}
            -DLOCK=${CMAKE_SOURCE_DIR}/build/.web-build.lock
            -P ${CMAKE_SOURCE_DIR}/cmake/web_build.cmake
    DEPENDS ${BREVOLIN_WEB_INPUTS} ${CMAKE_SOURCE_DIR}/cmake/web_build.cmake
    COMMENT "Building the web interface"
    USES_TERMINAL
    VERBATIM)
  set(BREVOLIN_ASSET_DEPENDS ${BREVOLIN_WEB_STAMP})
else()
  set(BREVOLIN_ASSET_DIR ${CMAKE_SOURCE_DIR}/tools/minimal_page)
  file(GLOB BREVOLIN_ASSET_DEPENDS CONFIGURE_DEPENDS ${BREVOLIN_ASSET_DIR}/*)
endif()
add_custom_command(
  OUTPUT ${BREVOLIN_ASSETS_SOURCE}
  COMMAND brevolin_asset_packer ${BREVOLIN_ASSET_DIR} ${BREVOLIN_ASSETS_SOURCE}
  DEPENDS brevolin_asset_packer ${BREVOLIN_ASSET_DEPENDS}
  COMMENT "Packing the web interface"
  VERBATIM)

target_sources(brevolin_commands PRIVATE ${BREVOLIN_COMMAND_REGISTRY} ${BREVOLIN_ASSETS_SOURCE})
