# The package's version. Kodi's own binary add-ons keep one branch per Kodi and lead their version
# with Kodi's major version; here one source is built once per kit generation, so addon.xml.in
# writes the version as "@ORVANE_KODI_MAJOR@.<minor>.<patch>" (20.x for Kodi 20 and 21, 22.x for
# Kodi 22, set by KitGeneration.cmake) and the release itself, <minor>.<patch>, stays in one place.
#
# The kit's build_addon() takes the version from its addon_version() macro, which reads the
# attribute from addon.xml.in as a literal. This macro takes its place (it is defined after the
# kit's helpers, before build_addon() calls it) and reads the same attribute with the major filled
# in, so the generated addon.xml, the library's file name that build_addon() stamps with the
# version (visualization.orvane.so.<version> on Linux) and the zip names agree.
macro(addon_version dir prefix)
  file(READ ${PROJECT_SOURCE_DIR}/${dir}/addon.xml.in _orvane_addon_xml)
  string(CONFIGURE "${_orvane_addon_xml}" _orvane_addon_xml @ONLY)
  if(NOT _orvane_addon_xml MATCHES "<addon[^>]*[ \t\r\n]version=\"([0-9]+)\\.([0-9]+\\.[0-9]+)\"")
    message(FATAL_ERROR "${dir}/addon.xml.in: the <addon> element has no version \"@ORVANE_KODI_MAJOR@.<minor>.<patch>\"")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL ORVANE_KODI_MAJOR)
    message(FATAL_ERROR "${dir}/addon.xml.in: the version must begin with @ORVANE_KODI_MAJOR@ "
                        "(${ORVANE_KODI_MAJOR} for this kit), not ${CMAKE_MATCH_1}")
  endif()
  set(${prefix}_VERSION ${CMAKE_MATCH_1}.${CMAKE_MATCH_2})
  message(STATUS "${prefix}_VERSION=${${prefix}_VERSION}")
endmacro()
