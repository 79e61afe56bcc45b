# Reads which generation of the visualization API the named kit (KODI_INCLUDE_DIR) speaks, 4 in
# Kodi 20/21 or 5 from Kodi 22 on, and tells the adapter header and the host through
# ORVANE_KIT_GENERATION. Anything else stops the configuration here, before the kit's own
# helpers read the same file.
get_filename_component(KODI_INCLUDE_DIR "${KODI_INCLUDE_DIR}" ABSOLUTE)
set(_orvane_versions_h ${KODI_INCLUDE_DIR}/versions.h)
if(NOT EXISTS ${_orvane_versions_h})
  message(FATAL_ERROR "KODI_INCLUDE_DIR=${KODI_INCLUDE_DIR} is not an add-on kit's header folder: "
                      "${_orvane_versions_h} is missing")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_orvane_versions_h})

file(STRINGS ${_orvane_versions_h} _orvane_vis_version
     REGEX "^#define ADDON_INSTANCE_VERSION_VISUALIZATION[ \t]+\"")
string(REGEX MATCH "\"([^\"]*)\"" _orvane_match "${_orvane_vis_version}")
set(_orvane_vis_string "${CMAKE_MATCH_1}")
string(REGEX MATCH "^[0-9]+" ORVANE_KIT_GENERATION "${_orvane_vis_string}")
if(NOT ORVANE_KIT_GENERATION MATCHES "^[45]$")
  if(_orvane_match)
    set(_orvane_found "visualization API version \"${_orvane_vis_string}\"")
  else()
    set(_orvane_found "no visualization API version")
  endif()
  message(FATAL_ERROR "The add-on kit at KODI_INCLUDE_DIR=${KODI_INCLUDE_DIR} has ${_orvane_found} in "
                      "versions.h; the add-on builds against generation 4 (Kodi 20/21) or 5 (Kodi 22)")
endif()
# The add-on includes the kit as <kodi/...> from the folder above.
get_filename_component(_orvane_kit_name ${KODI_INCLUDE_DIR} NAME)
if(NOT _orvane_kit_name STREQUAL "kodi")
  message(FATAL_ERROR "KODI_INCLUDE_DIR=${KODI_INCLUDE_DIR} holds a kit, but the kit's header folder must be "
                      "named kodi, as in <kit>/include/kodi")
endif()
message(STATUS "Kit visualization API generation: ${ORVANE_KIT_GENERATION} (${KODI_INCLUDE_DIR})")
add_compile_definitions(ORVANE_KIT_GENERATION=${ORVANE_KIT_GENERATION})
