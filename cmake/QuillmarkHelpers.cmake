# qm_library(NAME DIR [PUBLIC deps...] [PRIVATE deps...])
# One static library per source folder: every .cpp below DIR, found by glob so that
# adding a file needs no CMake edit.
function(qm_library name dir)
  cmake_parse_arguments(QL "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "// no sources yet\n")
    endif()
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${QL_PUBLIC} PRIVATE ${QL_PRIVATE})
endfunction()

# qm_test(NAME DIR deps...): one GoogleTest binary for every test source below DIR.
function(qm_test name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  # The tests' own code is optimised lightly: it is most of the build's compile time (-O1 takes
  # a third less than -O2) and runs about as fast; the code under test keeps the build's level.
  target_compile_options(${name} PRIVATE -O1)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Parameterised tests are named by their index: their values (pointers among them) would give
  # names that change from build to build.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QM_RESOURCE_DIR=${CMAKE_BINARY_DIR}/resources")
endfunction()

# qm_asan_test(NAME DIR libs...): the tests below DIR built together with the sources of
# the given libraries under AddressSanitizer and UBSan, for decoders fed hostile input.
# Unoptimised: half the compile time of -O1, and no check is optimised away.
function(qm_asan_test name dir)
  file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT tsrcs)
    return()
  endif()
  set(all ${tsrcs})
  set(links)
  foreach(lib ${ARGN})
    get_target_property(lsrcs ${lib} SOURCES)
    list(APPEND all ${lsrcs})
    get_target_property(llinks ${lib} LINK_LIBRARIES)
    if(llinks)
      list(APPEND links ${llinks})
    endif()
  endforeach()
  list(REMOVE_ITEM links ${ARGN})
  list(REMOVE_DUPLICATES all)
  add_executable(${name} ${all})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -O0)
  target_link_options(${name} PRIVATE -fsanitize=address,undefined)
  target_link_libraries(${name} PRIVATE ${links} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_PREFIX "asan." NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=halt_on_error=1")
endfunction()
