# Reads the named kit's (KODI_INCLUDE_DIR) version table: which generation of the visualization
# API it speaks, 4 in Kodi 20/21 or 5 from Kodi 22 on, told to the adapter header and the host
# through ORVANE_KIT_GENERATION, and the main and visualization API versions that the library
# reports and addon.xml imports. Anything missing or malformed stops the configuration here, before
# the kit's own helpers read the same file.
get_filename_component(KODI_INCLUDE_DIR "${KODI_INCLUDE_DIR}" ABSOLUTE)
set(_orvane_versions_h ${KODI_INCLUDE_DIR}/versions.h)
if(NOT EXISTS ${_orvane_versions_h})
  message(FATAL_ERROR "KODI_INCLUDE_DIR=${KODI_INCLUDE_DIR} is not an add-on kit's header folder: "
                      "${_orvane_versions_h} is missing")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_orvane_versions_h})
set(_orvane_kit "The add-on kit at KODI_INCLUDE_DIR=${KODI_INCLUDE_DIR}")

# Sets <name> to the version that versions.h defines for it, a quoted <major>.<minor>.<patch>.
function(orvane_kit_version name)
  file(STRINGS ${_orvane_versions_h} _line REGEX "^#define ${name}[ \t]")
  if(NOT _line)
    message(FATAL_ERROR "${_orvane_kit} has no ${name} line in versions.h")
  endif()
  string(REGEX REPLACE "^#define ${name}[ \t]+" "" _value "${_line}")
  string(STRIP "${_value}" _value)
  if(NOT _value MATCHES "^\"([0-9]+\\.[0-9]+\\.[0-9]+)\"$")
    message(FATAL_ERROR "${_orvane_kit} has ${name} ${_value} in versions.h, "
                        "which is no quoted version <major>.<minor>.<patch>")
  endif()
  set(${name} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

file(STRINGS ${_orvane_versions_h} _orvane_vis_line REGEX "^#define ADDON_INSTANCE_VERSION_VISUALIZATION[ \t]+\"")
if(NOT _orvane_vis_line)
  message(FATAL_ERROR "${_orvane_kit} has no visualization API version in versions.h; "
                      "the add-on builds against generation 4 (Kodi 20/21) or 5 (Kodi 22)")
endif()
orvane_kit_version(ADDON_INSTANCE_VERSION_VISUALIZATION)
string(REGEX MATCH "^[0-9]+" ORVANE_KIT_GENERATION "${ADDON_INSTANCE_VERSION_VISUALIZATION}")
if(NOT ORVANE_KIT_GENERATION MATCHES "^[45]$")
  message(FATAL_ERROR "${_orvane_kit} has visualization API version \"${ADDON_INSTANCE_VERSION_VISUALIZATION}\" in "
                      "versions.h; the add-on builds against generation 4 (Kodi 20/21) or 5 (Kodi 22)")
endif()
if(ORVANE_REQUIRED_GENERATION AND NOT ORVANE_KIT_GENERATION EQUAL ORVANE_REQUIRED_GENERATION)
  message(FATAL_ERROR "${_orvane_kit} has visualization API version \"${ADDON_INSTANCE_VERSION_VISUALIZATION}\", "
                      "but ORVANE_KODI22_KIT asks for generation ${ORVANE_REQUIRED_GENERATION} (Kodi 22)")
endif()
foreach(_orvane_api ADDON_GLOBAL_VERSION_MAIN ADDON_INSTANCE_VERSION_VISUALIZATION)
  orvane_kit_version(${_orvane_api})
  orvane_kit_version(${_orvane_api}_MIN)
  if(${_orvane_api}_MIN VERSION_GREATER ${_orvane_api})
    message(FATAL_ERROR "${_orvane_kit} has ${_orvane_api}_MIN \"${${_orvane_api}_MIN}\" above "
                        "${_orvane_api} \"${${_orvane_api}}\" in versions.h")
  endif()
endforeach()

# The add-on includes the kit as <kodi/...> from the folder above.
get_filename_component(_orvane_kit_name ${KODI_INCLUDE_DIR} NAME)
if(NOT _orvane_kit_name STREQUAL "kodi")
  message(FATAL_ERROR "KODI_INCLUDE_DIR=${KODI_INCLUDE_DIR} holds a kit, but the kit's header folder must be "
                      "named kodi, as in <kit>/include/kodi")
endif()

# Which Kodi a build of each generation is for: Kodi 20 and 21 share generation 4's numbers, so
# one package serves both. ORVANE_KODI_MAJOR leads the package's version (one branch per Kodi,
# as Kodi's own binary add-ons do); ORVANE_FOR_KODI names the Kodi releases in the zip's name.
if(ORVANE_KIT_GENERATION EQUAL 4)
  set(ORVANE_KODI_MAJOR 20)
  set(ORVANE_FOR_KODI kodi20-21)
else()
  set(ORVANE_KODI_MAJOR 22)
  set(ORVANE_FOR_KODI kodi22)
endif()

message(STATUS "Kit visualization API generation: ${ORVANE_KIT_GENERATION} (${KODI_INCLUDE_DIR}); "
               "main API ${ADDON_GLOBAL_VERSION_MAIN} (at least ${ADDON_GLOBAL_VERSION_MAIN_MIN}), "
               "visualization ${ADDON_INSTANCE_VERSION_VISUALIZATION} (at least ${ADDON_INSTANCE_VERSION_VISUALIZATION_MIN}); "
               "the package is for ${ORVANE_FOR_KODI}")
add_compile_definitions(ORVANE_KIT_GENERATION=${ORVANE_KIT_GENERATION})
