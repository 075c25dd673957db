# Every library is the set of .cpp files in its folders (not recursive), so
# adding a class never needs an edit here.
function(quarrow_library name)
  cmake_parse_arguments(Q "" "" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(srcs)
  foreach(d ${Q_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${Q_DEPS} PRIVATE ${Q_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${Q_DEPS})
  endif()
endfunction()

# One test program per folder of tests/ (all *_test.cpp in it).
function(quarrow_tests dir)
  cmake_parse_arguments(Q "" "LABEL" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" tname "test_${dir}")
  add_executable(${tname} ${srcs})
  target_include_directories(${tname} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${tname} PRIVATE ${Q_DEPS} quarrow_testing GTest::gtest GTest::gmock GTest::gtest_main)
  add_dependencies(${tname} quarrow_resources)
  gtest_discover_tests(${tname}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS "${Q_LABEL}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# One benchmark program per bench/*_bench.cpp.
function(quarrow_bench file)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  get_filename_component(stem ${file} NAME_WE)
  add_executable(${stem} ${file})
  target_link_libraries(${stem} PRIVATE ${Q_DEPS} benchmark::benchmark)
  add_dependencies(${stem} quarrow_resources)
endfunction()
