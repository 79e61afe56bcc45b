# The add-on kit for a Windows cross-build. The kit's own CMake configuration on this machine
# is set up for Linux (its paths, PLATFORM linux, TARGET_POSIX), so this sets what a Windows
# kit would: the platform names that addon.xml carries, the Windows target defines, and the
# kit's headers, copied on their own into the build tree because the cross compiler must not
# search the host's /usr/include. The kit's build_addon() is then used unchanged.
set(ORVANE_KIT_HEADERS /usr/include/kodi CACHE PATH "The add-on kit's header folder (the one holding versions.h)")
set(ORVANE_KIT_CMAKE_DIR /usr/share/kodi/cmake CACHE PATH "The folder holding the kit's AddonHelpers.cmake")

if(NOT EXISTS ${ORVANE_KIT_HEADERS}/versions.h OR NOT EXISTS ${ORVANE_KIT_CMAKE_DIR}/AddonHelpers.cmake)
  message(FATAL_ERROR "The add-on kit was not found (ORVANE_KIT_HEADERS=${ORVANE_KIT_HEADERS}, "
                      "ORVANE_KIT_CMAKE_DIR=${ORVANE_KIT_CMAKE_DIR}); install kodi-addons-dev")
endif()

set(ORVANE_KIT_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/kit-include)
file(COPY ${ORVANE_KIT_HEADERS}/ DESTINATION ${ORVANE_KIT_INCLUDE_ROOT}/kodi)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVANE_KIT_HEADERS}/versions.h)
include_directories(SYSTEM ${ORVANE_KIT_INCLUDE_ROOT})

set(APP_NAME Kodi)
set(APP_NAME_LC kodi)
set(APP_NAME_UC KODI)
set(KODI_INCLUDE_DIR ${ORVANE_KIT_INCLUDE_ROOT}/kodi)
set(CORE_SYSTEM_NAME windows)
set(PLATFORM windx)
set(PLATFORM_TAG windows-x86_64)

# build_addon() stamps the library with the kit's application version.
set(APP_VERSION_MAJOR 0)
set(APP_VERSION_MINOR 0)
file(GLOB _orvane_kit_configs /usr/lib/*/kodi/cmake/KodiConfig.cmake)
foreach(_orvane_config IN LISTS _orvane_kit_configs)
  file(STRINGS ${_orvane_config} _orvane_versions REGEX "APP_VERSION_(MAJOR|MINOR) ")
  foreach(_orvane_line IN LISTS _orvane_versions)
    if(_orvane_line MATCHES "(APP_VERSION_MAJOR|APP_VERSION_MINOR) ([0-9]+)")
      set(${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endif()
  endforeach()
endforeach()

add_compile_definitions(TARGET_WINDOWS TARGET_WINDOWS_DESKTOP BUILD_KODI_ADDON NOMINMAX)

list(APPEND CMAKE_MODULE_PATH ${ORVANE_KIT_CMAKE_DIR})
include(AddonHelpers)
