# Reads which generation of the visualization API the installed kit speaks (4 in Kodi 20/21,
# 5 from Kodi 22 on) and tells the adapter header through ORVANE_KIT_GENERATION.
file(STRINGS ${KODI_INCLUDE_DIR}/versions.h _orvane_vis_version
     REGEX "^#define ADDON_INSTANCE_VERSION_VISUALIZATION[ \t]+\"")
string(REGEX MATCH "\"([0-9]+)\\." _orvane_match "${_orvane_vis_version}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "Cannot read the visualization API version from ${KODI_INCLUDE_DIR}/versions.h")
endif()
set(ORVANE_KIT_GENERATION ${CMAKE_MATCH_1})
message(STATUS "Kit visualization API generation: ${ORVANE_KIT_GENERATION}")
add_compile_definitions(ORVANE_KIT_GENERATION=${ORVANE_KIT_GENERATION})
