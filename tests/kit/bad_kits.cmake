# Configures the project against folders that are no usable kit and checks that each stops
# with exactly one error, which names what it found.
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator> -P bad_kits.cmake
cmake_minimum_required(VERSION 3.16)
file(REMOVE_RECURSE ${WORK_DIR})

# A kit's versions.h with generation 4's numbers, each line replaced by the one given for its
# name (an empty line drops it).
function(write_kit folder)
  set(lines
    ADDON_GLOBAL_VERSION_MAIN "#define ADDON_GLOBAL_VERSION_MAIN \"2.0.2\""
    ADDON_GLOBAL_VERSION_MAIN_MIN "#define ADDON_GLOBAL_VERSION_MAIN_MIN \"2.0.0\""
    ADDON_INSTANCE_VERSION_VISUALIZATION "#define ADDON_INSTANCE_VERSION_VISUALIZATION \"4.0.0\""
    ADDON_INSTANCE_VERSION_VISUALIZATION_MIN "#define ADDON_INSTANCE_VERSION_VISUALIZATION_MIN \"4.0.0\"")
  set(text "")
  while(lines)
    list(POP_FRONT lines name line)
    list(FIND ARGN ${name} given)
    if(given GREATER -1)
      math(EXPR given "${given} + 1")
      list(GET ARGN ${given} line)
    endif()
    string(APPEND text "${line}\n")
  endwhile()
  file(WRITE ${folder}/versions.h "${text}")
endfunction()

set(failures "")
# One build folder for all, so the compiler is looked at once; every case names its kit anew.
function(expect_refusal name kit expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
                          -DKODI_INCLUDE_DIR=${kit} ${ARGN}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  # CMake wraps long messages: compare with the line breaks folded away.
  string(REGEX REPLACE "[ \n]+" " " flat "${errors}")
  string(REGEX MATCHALL "CMake Error" error_count "${errors}")
  list(LENGTH error_count error_count)
  string(FIND "${flat}" "${expected}" position)
  if(result EQUAL 0 OR NOT error_count EQUAL 1 OR position EQUAL -1)
    set(failures "${failures}\n${name}: exit ${result}, ${error_count} errors, expected \"${expected}\" in:\n${errors}"
        PARENT_SCOPE)
  endif()
endfunction()

set(vis ADDON_INSTANCE_VERSION_VISUALIZATION)
set(main ADDON_GLOBAL_VERSION_MAIN)
write_kit(${WORK_DIR}/three/include/kodi ${vis} "#define ${vis} \"3.0.0\"")
write_kit(${WORK_DIR}/six/include/kodi ${vis} "#define ${vis} \"6.1.0\"")
write_kit(${WORK_DIR}/unversioned/include/kodi ${vis} "")
write_kit(${WORK_DIR}/renamed/include/headers)
write_kit(${WORK_DIR}/no-main/include/kodi ${main} "")
write_kit(${WORK_DIR}/short-main/include/kodi ${main} "#define ${main} \"2.0\"")
write_kit(${WORK_DIR}/no-vis-min/include/kodi ${vis}_MIN "")
write_kit(${WORK_DIR}/unquoted-vis-min/include/kodi ${vis}_MIN "#define ${vis}_MIN 4.0.0")
write_kit(${WORK_DIR}/main-min-above/include/kodi ${main}_MIN "#define ${main}_MIN \"2.1.0\"")
file(MAKE_DIRECTORY ${WORK_DIR}/empty/include/kodi)

expect_refusal(missing ${WORK_DIR}/missing/include/kodi "${WORK_DIR}/missing/include/kodi/versions.h is missing")
expect_refusal(empty ${WORK_DIR}/empty/include/kodi "${WORK_DIR}/empty/include/kodi/versions.h is missing")
expect_refusal(three ${WORK_DIR}/three/include/kodi
               "${WORK_DIR}/three/include/kodi has visualization API version \"3.0.0\" in versions.h")
expect_refusal(six ${WORK_DIR}/six/include/kodi "has visualization API version \"6.1.0\"")
expect_refusal(unversioned ${WORK_DIR}/unversioned/include/kodi "has no visualization API version")
expect_refusal(renamed ${WORK_DIR}/renamed/include/headers "header folder must be named kodi")
expect_refusal(no-main ${WORK_DIR}/no-main/include/kodi "has no ADDON_GLOBAL_VERSION_MAIN line in versions.h")
expect_refusal(short-main ${WORK_DIR}/short-main/include/kodi
               "has ADDON_GLOBAL_VERSION_MAIN \"2.0\" in versions.h, which is no quoted version")
expect_refusal(no-vis-min ${WORK_DIR}/no-vis-min/include/kodi
               "has no ADDON_INSTANCE_VERSION_VISUALIZATION_MIN line in versions.h")
expect_refusal(unquoted-vis-min ${WORK_DIR}/unquoted-vis-min/include/kodi
               "has ADDON_INSTANCE_VERSION_VISUALIZATION_MIN 4.0.0 in versions.h, which is no quoted version")
expect_refusal(main-min-above ${WORK_DIR}/main-min-above/include/kodi
               "has ADDON_GLOBAL_VERSION_MAIN_MIN \"2.1.0\" above ADDON_GLOBAL_VERSION_MAIN \"2.0.2\"")
# Asked for Kodi 22, a generation-4 kit named in place of the project's Kodi 22 kit is refused.
write_kit(${WORK_DIR}/kodi20/include/kodi)
expect_refusal(kodi22-asked ${WORK_DIR}/kodi20/include/kodi
               "has visualization API version \"4.0.0\", but ORVANE_KODI22_KIT asks for generation 5 (Kodi 22)"
               -DORVANE_KODI22_KIT=ON)

if(failures)
  message(FATAL_ERROR "A bad kit was not refused as it should be:${failures}")
endif()
