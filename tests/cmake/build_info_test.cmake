# The build information script: what it writes, and the packaging check that
# refuses a missing file or one of another flavour. Run by ctest as
# cmake -DSCRIPT=<cmake/build_info.cmake> -DWORK=<scratch folder> -P this file.

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Runs the script; sets rc and out (its output and errors).
function(run_script)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ENV_ARGS} ${CMAKE_COMMAND} ${ARGN} -P ${SCRIPT}
                  RESULT_VARIABLE r OUTPUT_VARIABLE o ERROR_VARIABLE e)
  set(rc ${r} PARENT_SCOPE)
  set(out "${o}${e}" PARENT_SCOPE)
endfunction()

# Fails the run (at its end) when the condition, given as if() text, is false.
function(expect cond what)
  cmake_language(EVAL CODE "if(${cond})\n set(_good 1)\nelse()\n set(_good 0)\nendif()")
  if(NOT _good)
    message(SEND_ERROR "failed: ${what}\n${out}")
  endif()
endfunction()

set(ENV_ARGS --unset=QUARROW_BUGSINK_DSN)
# No file: the package step fails.
run_script(-DMODE=check -DRES_DIR=${WORK}/none -DFLAVOR=release)
expect("NOT rc EQUAL 0" "a missing file fails the check")
expect("out MATCHES \"build_info.json is missing\"" "the check says the file is missing")

# A release build's file.
run_script(-DMODE=write -DRES_DIR=${WORK}/release -DVERSION=1.4.0 -DFLAVOR=release -DSOURCE_DIR=${WORK}/not-a-tree)
expect("rc EQUAL 0" "writing a release file")
file(READ ${WORK}/release/build_info.json text)
string(JSON flavor GET "${text}" flavor)
string(JSON version GET "${text}" version)
string(JSON sha GET "${text}" sha)
string(JSON dsn GET "${text}" bugsink_dsn)
expect("flavor STREQUAL \"release\"" "the flavour is release")
expect("version STREQUAL \"1.4.0\"" "the version is the project's")
expect("sha STREQUAL \"\"" "no revision outside a git tree")
expect("dsn STREQUAL \"\"" "no address without the variable")
run_script(-DMODE=check -DRES_DIR=${WORK}/release -DFLAVOR=release)
expect("rc EQUAL 0" "a release file passes the release check")
run_script(-DMODE=check -DRES_DIR=${WORK}/release -DFLAVOR=dev)
expect("NOT rc EQUAL 0" "a release file fails a dev package")
expect("out MATCHES \"says the flavour\"" "the check names the flavour")

# A damaged file fails the check.
file(WRITE ${WORK}/damaged/build_info.json "{\"flavor\": ")
run_script(-DMODE=check -DRES_DIR=${WORK}/damaged -DFLAVOR=release)
expect("NOT rc EQUAL 0" "a damaged file fails the check")
expect("out MATCHES \"build_info.json is damaged\"" "the check says the file is damaged")

# The address comes from the build's environment and is never printed.
set(secret "http://0123456789abcdef@127.0.0.1:9/42")
set(ENV_ARGS QUARROW_BUGSINK_DSN=${secret})
run_script(-DMODE=write -DRES_DIR=${WORK}/reporting -DVERSION=1.4.0 -DFLAVOR=release -DSOURCE_DIR=${WORK}/not-a-tree)
expect("rc EQUAL 0" "writing a file with an address")
file(READ ${WORK}/reporting/build_info.json text)
string(JSON dsn GET "${text}" bugsink_dsn)
expect("dsn STREQUAL secret" "the address is in the file")
string(FIND "${out}" "0123456789abcdef" at)
expect("at EQUAL -1" "the address is not printed")
set(ENV_ARGS "QUARROW_BUGSINK_DSN=http://0123456789abcdef@h/1\"x")
run_script(-DMODE=write -DRES_DIR=${WORK}/quote -DVERSION=1.4.0 -DFLAVOR=release -DSOURCE_DIR=${WORK}/not-a-tree)
expect("NOT rc EQUAL 0" "an address that is not plain URL text is refused")
string(FIND "${out}" "0123456789abcdef" at)
expect("at EQUAL -1" "the refused address is not printed")

message(STATUS "build information script: done")
