# Every library is the set of .cpp files in its folders (not recursive), so
# adding a class never needs an edit here.
#
# Each target is also written into the layer table (<build>/layers.txt): its
# folders or files and what it links. The layering test reads that table and
# fails on any include of a header the target may not see.

function(_quarrow_record line)
  set_property(GLOBAL APPEND PROPERTY QUARROW_LAYER_TABLE "${line}")
endfunction()

function(_quarrow_join out)
  string(JOIN " " joined ${ARGN})
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# In a model-only build the targets above the model do not exist; tests and
# programs that need them are left out. Anywhere else a missing library is a
# mistake.
function(_quarrow_have_deps out what)
  foreach(d ${ARGN})
    if(NOT TARGET ${d} AND NOT d MATCHES "::")
      if(NOT QUARROW_MODEL_ONLY)
        message(FATAL_ERROR "${what} links ${d}, which is not a library of this build")
      endif()
      set(${out} FALSE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# Compiles the target's sources in batches when QUARROW_UNITY is on.
function(_quarrow_unity target)
  if(NOT QUARROW_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUARROW_UNITY_BATCH})
  # A source included into a batch is no longer the main file, so GCC would
  # warn about its own classes holding types of its unnamed namespace.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# A static library of the .cpp files in DIRS. UNITY compiles them in batches
# (see QUARROW_UNITY): only for libraries whose files share no local names.
function(quarrow_library name)
  cmake_parse_arguments(Q "UNITY" "" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(srcs)
  foreach(d ${Q_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${Q_DEPS} PRIVATE ${Q_PRIVATE_DEPS})
    if(Q_UNITY)
      _quarrow_unity(${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${Q_DEPS})
  endif()
  _quarrow_join(dirs ${Q_DIRS})
  _quarrow_join(deps ${Q_DEPS} ${Q_PRIVATE_DEPS})
  _quarrow_record("library ${name} dirs ${dirs} deps ${deps}")
endfunction()

# An executable from the listed sources (relative to the source root).
function(quarrow_program name)
  cmake_parse_arguments(Q "" "" "FILES;DEPS" ${ARGN})
  list(TRANSFORM Q_FILES PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE srcs)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${Q_DEPS})
  _quarrow_join(files ${Q_FILES})
  _quarrow_join(deps ${Q_DEPS})
  _quarrow_record("program ${name} files ${files} deps ${deps}")
endfunction()

# One test program per folder of tests/ (all *_test.cpp in it), compiled in
# batches (see QUARROW_UNITY).
function(quarrow_tests dir)
  cmake_parse_arguments(Q "" "LABEL" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" tname "test_${dir}")
  _quarrow_have_deps(have ${tname} ${Q_DEPS})
  if(NOT have)
    return()
  endif()
  set(deps ${Q_DEPS} quarrow_testing GTest::gtest GTest::gmock GTest::gtest_main)
  add_executable(${tname} ${srcs})
  target_include_directories(${tname} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${tname} PRIVATE ${deps})
  add_dependencies(${tname} quarrow_resources)
  _quarrow_unity(${tname})
  gtest_discover_tests(${tname}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS "${Q_LABEL}"
    DISCOVERY_TIMEOUT 60)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  _quarrow_join(deps ${deps})
  _quarrow_record("tests ${tname} dirs ${rel} deps ${deps}")
endfunction()

# One benchmark program per bench/*_bench.cpp, linking the one library it
# measures.
function(quarrow_bench file)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  get_filename_component(stem ${file} NAME_WE)
  _quarrow_have_deps(have ${stem} ${Q_DEPS})
  if(NOT have)
    return()
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${file})
  quarrow_program(${stem} FILES ${rel} DEPS ${Q_DEPS} benchmark::benchmark)
  add_dependencies(${stem} quarrow_resources)
endfunction()

# The headers a package target brings, so the layering test knows who may
# include them. ONLY names the libraries that wrap the package: nothing else
# may include its headers, even when linking it. A pattern ending in '*'
# matches every header that starts with the rest.
function(quarrow_headers target)
  cmake_parse_arguments(Q "" "" "ONLY;HEADERS" ${ARGN})
  # Kept for the licences: a headers-only package is found by its headers.
  string(MAKE_C_IDENTIFIER "${target}" key)
  set_property(GLOBAL PROPERTY QUARROW_HEADERS_${key} ${Q_HEADERS})
  _quarrow_join(headers ${Q_HEADERS})
  if(Q_ONLY)
    _quarrow_join(only ${Q_ONLY})
    _quarrow_record("package ${target} only ${only} headers ${headers}")
  else()
    _quarrow_record("package ${target} headers ${headers}")
  endif()
endfunction()

# Narrows what the files of one folder may include of their own library:
# only headers in the MAY folders (headers of lower libraries and packages
# stay as the layers allow). EXCEPT lists single <file>:<header> pairs that
# may cross anyway; say why next to each.
function(quarrow_folder_rule dir)
  cmake_parse_arguments(Q "" "" "MAY;EXCEPT" ${ARGN})
  _quarrow_join(may ${Q_MAY})
  if(Q_EXCEPT)
    _quarrow_join(except ${Q_EXCEPT})
    _quarrow_record("folder ${dir} may ${may} except ${except}")
  else()
    _quarrow_record("folder ${dir} may ${may}")
  endif()
endfunction()

# Operating system headers any layer may include.
function(quarrow_system_headers)
  _quarrow_join(headers ${ARGN})
  _quarrow_record("system ${headers}")
endfunction()

# Writes the layer table for the layering test; rewritten only on change.
function(quarrow_write_layer_table path)
  get_property(lines GLOBAL PROPERTY QUARROW_LAYER_TABLE)
  list(PREPEND lines "roots . tests")
  string(JOIN "\n" QUARROW_LAYER_TEXT ${lines})
  file(CONFIGURE OUTPUT ${path} CONTENT "@QUARROW_LAYER_TEXT@\n" @ONLY)
endfunction()

# The layer order, bottom first. A library may link and include only
# libraries below it; the layering test checks both.
function(quarrow_layers)
  _quarrow_join(names ${ARGN})
  _quarrow_record("layers ${names}")
endfunction()
