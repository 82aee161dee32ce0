# Conventions of a subsystem folder, kept by morvanda_folder():
#   *.cpp                 the folder's library (all but the files below)
#   *_test.cpp            one GoogleTest program each, linked with the library
#   *_testutil.cpp        helpers shared by the folder's tests, linked into each of them
#   main.cpp / *_main.cpp programs, declared by the folder's CMakeLists.txt itself
# New files need no CMake edit; re-run cmake (the globs are CONFIGURE_DEPENDS).

# GCC 12 at -O3 takes std::string's operator+ on a literal and a temporary, and a vector filled
# from a string, for overlapping, out-of-bounds or over-long reads and copies (false reports, gone
# in GCC 13). Only the Release build of the tests and benchmarks is spared them; the programs keep
# all three warnings.
function(morvanda_test_warnings target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      $<$<CONFIG:Release>:-Wno-restrict -Wno-array-bounds -Wno-stringop-overread>)
  endif()
endfunction()

# morvanda_folder(LIB name [DEPS libs...] [TEST_DEPS libs...] [EXCLUDE files...])
function(morvanda_folder)
  cmake_parse_arguments(F "" "LIB" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_lib "")
  set(_tests "")
  set(_util "")
  foreach(f ${_all})
    get_filename_component(n ${f} NAME)
    list(FIND F_EXCLUDE ${n} _ex)
    if(NOT _ex EQUAL -1)
      continue()
    endif()
    if(n MATCHES "_test\\.cpp$")
      list(APPEND _tests ${f})
    elseif(n MATCHES "_testutil\\.cpp$")
      list(APPEND _util ${f})
    elseif(n STREQUAL "main.cpp" OR n MATCHES "_main\\.cpp$")
      # programs are declared by the folder
    else()
      list(APPEND _lib ${f})
    endif()
  endforeach()
  if(NOT _lib)
    # A folder with nothing built yet still gives a static library, so that the cycles
    # between static libraries stay legal.
    set(_lib ${CMAKE_CURRENT_BINARY_DIR}/${F_LIB}_empty.cpp)
    file(WRITE ${_lib} "")
  endif()
  add_library(${F_LIB} STATIC ${_lib})
  if(F_DEPS)
    target_link_libraries(${F_LIB} PUBLIC ${F_DEPS})
  endif()
  if(NOT MORVANDA_TESTS)
    return()
  endif()
  if(_util)
    add_library(${F_LIB}_testutil STATIC ${_util})
    morvanda_test_warnings(${F_LIB}_testutil)
    target_link_libraries(${F_LIB}_testutil PUBLIC ${F_LIB} ${F_TEST_DEPS} GTest::gtest)
  endif()
  foreach(t ${_tests})
    get_filename_component(tn ${t} NAME_WE)
    set(_libs ${F_LIB} ${F_TEST_DEPS})
    if(_util)
      list(APPEND _libs ${F_LIB}_testutil)
    endif()
    morvanda_test(${tn} ${t} LIBS ${_libs})
  endforeach()
endfunction()

# morvanda_test(NAME SOURCES... [LIBS libs...])
# Builds one GoogleTest program and registers each of its cases with CTest. Tests find the
# source tree and the build tree through MORVANDA_SOURCE_DIR and MORVANDA_BINARY_DIR.
function(morvanda_test name)
  if(NOT MORVANDA_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  morvanda_test_warnings(${name})
  # The discovery passes each property value on as a list and keeps only its first element, so
  # each variable travels in a property of its own (ENVIRONMENT_MODIFICATION: CMake 3.22).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "MORVANDA_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "MORVANDA_BINARY_DIR=set:${CMAKE_BINARY_DIR}")
endfunction()
