# The build information file, build_info.json at the root of the staged
# resources: the version, the source revision, the flavour and the reporting
# address. Included by the build, it defines two targets:
#  - quarrow_build_info writes the file at every build (rewritten only when it
#    changes), with the revision of the source tree at that moment;
#  - quarrow_package checks the staged file and packs the game with its
#    resources; a package whose build information is missing or of another
#    flavour would start as a development build, so it fails instead.
# Run as a script (cmake -DMODE=write|check ... -P build_info.cmake) it does
# the work of either step.
#
# The reporting address is a secret of the build: it comes from the
# environment variable QUARROW_BUGSINK_DSN of the build itself, never from
# the repository, the cache or a command line, and is never printed. Without
# it the game runs with reporting off.

if(CMAKE_SCRIPT_MODE_FILE)
  set(_file ${RES_DIR}/build_info.json)
  if(MODE STREQUAL "write")
    if(NOT VERSION OR NOT FLAVOR)
      message(FATAL_ERROR "build_info.cmake: VERSION and FLAVOR are needed")
    endif()
    set(sha "")
    find_program(_git git)
    if(_git)
      execute_process(COMMAND ${_git} -C ${SOURCE_DIR} rev-parse HEAD
                      OUTPUT_VARIABLE sha RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT _rc EQUAL 0 OR NOT sha MATCHES "^[0-9a-f]+$")
        set(sha "")
      endif()
    endif()
    set(dsn "$ENV{QUARROW_BUGSINK_DSN}")
    # An address is plain URL text; anything else would break the JSON.
    if(NOT dsn MATCHES "^[A-Za-z0-9:/@._~%+-]*$")
      message(FATAL_ERROR "QUARROW_BUGSINK_DSN is not a plain address (its text is not shown)")
    endif()
    set(_text "{\"version\": \"${VERSION}\", \"sha\": \"${sha}\", \"flavor\": \"${FLAVOR}\", \"bugsink_dsn\": \"${dsn}\"}\n")
    file(MAKE_DIRECTORY ${RES_DIR})
    set(_old "")
    if(EXISTS ${_file})
      file(READ ${_file} _old)
    endif()
    if(NOT _old STREQUAL _text)
      file(WRITE ${_file} "${_text}")
    endif()
  elseif(MODE STREQUAL "check")
    if(NOT EXISTS ${_file})
      message(FATAL_ERROR "build_info.json is missing (from ${RES_DIR}): the package would run as a development build")
    endif()
    file(READ ${_file} _text)
    string(JSON _flavor ERROR_VARIABLE _err GET "${_text}" flavor)
    if(_err)
      message(FATAL_ERROR "build_info.json is damaged (in ${RES_DIR}): the package would run as a development build")
    endif()
    if(NOT _flavor STREQUAL FLAVOR)
      message(FATAL_ERROR "build_info.json says the flavour \"${_flavor}\", not \"${FLAVOR}\" (in ${RES_DIR})")
    endif()
  else()
    message(FATAL_ERROR "build_info.cmake: MODE is write or check")
  endif()
  return()
endif()

set(QUARROW_FLAVOR dev CACHE STRING "The build's flavour: dev (the Debug menu shows) or release")
if(QUARROW_FLAVOR STREQUAL "")
  message(FATAL_ERROR "QUARROW_FLAVOR is empty: dev or release")
endif()
add_custom_target(quarrow_build_info ALL
  COMMAND ${CMAKE_COMMAND} -DMODE=write -DRES_DIR=${QUARROW_RES_DIR} -DVERSION=${PROJECT_VERSION}
          -DFLAVOR=${QUARROW_FLAVOR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/build_info.cmake
  BYPRODUCTS ${QUARROW_RES_DIR}/build_info.json
  COMMENT "Writing the build information"
  VERBATIM)

# The package: build/<preset>/package/quarrow-<version>/{bin,res} and its
# .tar.gz beside it.
function(quarrow_package_target exe)
  set(name quarrow-${PROJECT_VERSION})
  set(dir ${CMAKE_BINARY_DIR}/package/${name})
  add_custom_target(quarrow_package
    COMMAND ${CMAKE_COMMAND} -DMODE=check -DRES_DIR=${QUARROW_RES_DIR} -DFLAVOR=${QUARROW_FLAVOR}
            -P ${PROJECT_SOURCE_DIR}/cmake/build_info.cmake
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/bin
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${exe}> ${dir}/bin/
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${QUARROW_RES_DIR} ${dir}/res
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/package ${CMAKE_COMMAND} -E tar czf ${name}.tar.gz ${name}
    COMMENT "Packing ${name} (${QUARROW_FLAVOR})"
    VERBATIM)
  add_dependencies(quarrow_package ${exe} quarrow_resources)
endfunction()
