# Assembles the generation-5 test kit in the build folder and names it as the kit: the installed
# kit's headers (KODI_INCLUDE_DIR if given, Debian's otherwise) with the stand-in's visualization
# headers from tests/kit5 laid over them and its version lines in place of the installed ones.
# The stand-in exists so the generation-5 path is built and tested; nothing made with it ships.
if(PACKAGE_ZIP)
  message(FATAL_ERROR "ORVANE_KIT5_STANDIN is a test kit: no packages are made with it (PACKAGE_ZIP is on)")
endif()

set(_orvane_base ${KODI_INCLUDE_DIR})
if(NOT _orvane_base)
  set(_orvane_base /usr/include/kodi)
endif()
if(NOT EXISTS ${_orvane_base}/versions.h)
  message(FATAL_ERROR "The generation-5 stand-in is laid over an installed kit, but ${_orvane_base}/versions.h "
                      "is missing; install kodi-addons-dev or name the kit with KODI_INCLUDE_DIR")
endif()

set(_orvane_overlay ${PROJECT_SOURCE_DIR}/tests/kit5)
set(_orvane_tree ${CMAKE_BINARY_DIR}/kit5-standin/include/kodi)
file(GLOB_RECURSE _orvane_overlay_files CONFIGURE_DEPENDS RELATIVE ${_orvane_overlay}/kodi ${_orvane_overlay}/kodi/*)

# Copies keep their timestamps, so a repeated configure rebuilds nothing.
set(_orvane_excludes PATTERN versions.h EXCLUDE)
foreach(_orvane_file IN LISTS _orvane_overlay_files)
  list(APPEND _orvane_excludes REGEX "/${_orvane_file}$" EXCLUDE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_orvane_overlay}/kodi/${_orvane_file})
endforeach()
file(COPY ${_orvane_base}/ DESTINATION ${_orvane_tree} ${_orvane_excludes})
file(COPY ${_orvane_overlay}/kodi/ DESTINATION ${_orvane_tree})

# versions.h: each stand-in line takes the place of the installed line defining the same name.
file(READ ${_orvane_base}/versions.h _orvane_versions_text)
file(STRINGS ${_orvane_overlay}/versions.lines _orvane_lines REGEX "^#define ")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_orvane_overlay}/versions.lines)
foreach(_orvane_line IN LISTS _orvane_lines)
  string(REGEX MATCH "^#define ([A-Z0-9_]+)" _orvane_name "${_orvane_line}")
  set(_orvane_pattern "#define ${CMAKE_MATCH_1}[ \t]+\"[^\"]*\"")
  if(NOT _orvane_versions_text MATCHES "${_orvane_pattern}")
    message(FATAL_ERROR "${_orvane_base}/versions.h has no line for ${CMAKE_MATCH_1} to replace")
  endif()
  string(REGEX REPLACE "${_orvane_pattern}" "${_orvane_line}" _orvane_versions_text "${_orvane_versions_text}")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/kit5-standin/versions.h "${_orvane_versions_text}")
configure_file(${CMAKE_BINARY_DIR}/kit5-standin/versions.h ${_orvane_tree}/versions.h COPYONLY)

set(KODI_INCLUDE_DIR ${_orvane_tree})
message(STATUS "Generation-5 stand-in kit for the tests: ${KODI_INCLUDE_DIR}")
