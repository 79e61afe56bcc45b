# Configures the project against folders that are no usable kit and checks that each stops
# with exactly one error, which names what it found.
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator> -P bad_kits.cmake
file(REMOVE_RECURSE ${WORK_DIR})

function(write_kit folder visualization_line)
  file(WRITE ${folder}/versions.h "#define ADDON_GLOBAL_VERSION_MAIN \"2.0.2\"\n${visualization_line}\n")
endfunction()

set(failures "")
function(expect_refusal name kit expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build-${name} -G ${GENERATOR}
                          -DKODI_INCLUDE_DIR=${kit}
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

write_kit(${WORK_DIR}/three/include/kodi "#define ADDON_INSTANCE_VERSION_VISUALIZATION \"3.0.0\"")
write_kit(${WORK_DIR}/six/include/kodi "#define ADDON_INSTANCE_VERSION_VISUALIZATION \"6.1.0\"")
write_kit(${WORK_DIR}/unversioned/include/kodi "")
write_kit(${WORK_DIR}/renamed/include/headers "#define ADDON_INSTANCE_VERSION_VISUALIZATION \"5.0.0\"")
file(MAKE_DIRECTORY ${WORK_DIR}/empty/include/kodi)

expect_refusal(missing ${WORK_DIR}/missing/include/kodi "${WORK_DIR}/missing/include/kodi/versions.h is missing")
expect_refusal(empty ${WORK_DIR}/empty/include/kodi "${WORK_DIR}/empty/include/kodi/versions.h is missing")
expect_refusal(three ${WORK_DIR}/three/include/kodi
               "${WORK_DIR}/three/include/kodi has visualization API version \"3.0.0\" in versions.h")
expect_refusal(six ${WORK_DIR}/six/include/kodi "has visualization API version \"6.1.0\"")
expect_refusal(unversioned ${WORK_DIR}/unversioned/include/kodi "has no visualization API version")
expect_refusal(renamed ${WORK_DIR}/renamed/include/headers "header folder must be named kodi")

if(failures)
  message(FATAL_ERROR "A bad kit was not refused as it should be:${failures}")
endif()
