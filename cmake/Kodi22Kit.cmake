# The project's Kodi 22 kit (kit/kodi22, described in kit/README.md), assembled in the build folder
# and named as the kit: the installed kit's headers with the generation-5 visualization headers of
# kit/kodi22 laid over them, and Kodi 22's version lines in place of the installed ones. A kit named
# with KODI_INCLUDE_DIR, such as Kodi 22's own, takes its place; it must then be generation 5.
if(KODI_INCLUDE_DIR)
  message(STATUS "ORVANE_KODI22_KIT: the kit named with KODI_INCLUDE_DIR (${KODI_INCLUDE_DIR}) is used in place of kit/kodi22")
  set(ORVANE_REQUIRED_GENERATION 5)
  return()
endif()

set(_orvane_base /usr/include/kodi)
if(NOT EXISTS ${_orvane_base}/versions.h)
  message(FATAL_ERROR "The Kodi 22 kit is laid over the installed kit, but ${_orvane_base}/versions.h is missing; "
                      "install kodi-addons-dev or name Kodi 22's kit with KODI_INCLUDE_DIR")
endif()

set(_orvane_overlay ${PROJECT_SOURCE_DIR}/kit/kodi22)
set(_orvane_tree ${CMAKE_BINARY_DIR}/kodi22-kit/include/kodi)
file(GLOB_RECURSE _orvane_overlay_files CONFIGURE_DEPENDS RELATIVE ${_orvane_overlay}/kodi ${_orvane_overlay}/kodi/*)

# Copies keep their timestamps, so a repeated configure rebuilds nothing.
set(_orvane_excludes PATTERN versions.h EXCLUDE)
foreach(_orvane_file IN LISTS _orvane_overlay_files)
  list(APPEND _orvane_excludes REGEX "/${_orvane_file}$" EXCLUDE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_orvane_overlay}/kodi/${_orvane_file})
endforeach()
file(COPY ${_orvane_base}/ DESTINATION ${_orvane_tree} ${_orvane_excludes})
file(COPY ${_orvane_overlay}/kodi/ DESTINATION ${_orvane_tree})

# versions.h: each line of the kit takes the place of the installed line defining the same name.
# The kit must carry all four numbers the add-on's build reads, or the installed kit's would slip
# through for the one left out.
file(READ ${_orvane_base}/versions.h _orvane_versions_text)
file(STRINGS ${_orvane_overlay}/versions.lines _orvane_lines REGEX "^#define ")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_orvane_overlay}/versions.lines)
set(_orvane_replaced "")
foreach(_orvane_line IN LISTS _orvane_lines)
  string(REGEX MATCH "^#define ([A-Z0-9_]+)" _orvane_name "${_orvane_line}")
  set(_orvane_name ${CMAKE_MATCH_1})
  set(_orvane_pattern "#define ${_orvane_name}[ \t]+\"[^\"]*\"")
  if(NOT _orvane_versions_text MATCHES "${_orvane_pattern}")
    message(FATAL_ERROR "${_orvane_base}/versions.h has no line for ${_orvane_name} to replace")
  endif()
  list(APPEND _orvane_replaced ${_orvane_name})
  string(REGEX REPLACE "${_orvane_pattern}" "${_orvane_line}" _orvane_versions_text "${_orvane_versions_text}")
endforeach()
foreach(_orvane_name ADDON_GLOBAL_VERSION_MAIN ADDON_GLOBAL_VERSION_MAIN_MIN
                     ADDON_INSTANCE_VERSION_VISUALIZATION ADDON_INSTANCE_VERSION_VISUALIZATION_MIN)
  if(NOT _orvane_name IN_LIST _orvane_replaced)
    message(FATAL_ERROR "${_orvane_overlay}/versions.lines has no line for ${_orvane_name}: "
                        "the Kodi 22 kit must carry Kodi 22's number for it")
  endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/kodi22-kit/versions.h "${_orvane_versions_text}")
configure_file(${CMAKE_BINARY_DIR}/kodi22-kit/versions.h ${_orvane_tree}/versions.h COPYONLY)

set(KODI_INCLUDE_DIR ${_orvane_tree})
set(ORVANE_REQUIRED_GENERATION 5)
message(STATUS "Kodi 22 kit of kit/kodi22: ${KODI_INCLUDE_DIR}")
