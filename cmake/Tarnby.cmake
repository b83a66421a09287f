# tarnby_include_root(TARGET): gives TARGET an include root of its own, holding its folder alone
# (build/include/<folder>/<folder> links to the source folder), so that "engine/FtpSrv.h" resolves
# for TARGET and for whoever links it, and for nobody else: a header of a library that is not a
# declared dependency is not found.
function(tarnby_include_root target)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# tarnby_library(NAME DEPENDS dep...): a static library of every .cpp in the calling folder.
# Each subsystem folder declares itself with one call, so adding a source file needs no edit here.
# A library may depend only on libraries declared before it, so the order of the folders in
# src/CMakeLists.txt is the order of the layers and no arrow points upwards.
function(tarnby_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  foreach(dep ${ARG_DEPENDS})
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "${name} depends on ${dep}, which is not declared before it")
    endif()
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
  tarnby_include_root(${name})
endfunction()

# tarnby_tests(NAME LIBS lib...): one GoogleTest executable of every *_test.cpp in the folder.
# It sees its own folder, the headers of the libraries it links and tests/support, nothing else.
function(tarnby_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarnby_testsupport GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TZ=UTC;LC_ALL=C;TARNBY_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
