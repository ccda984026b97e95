# One static library per layer folder. Sources are picked up from the folder (and the
# subfolders named in SUBDIRS), so adding a unit means adding its .h/.cpp pair only.
function(vantaro_layer name)
  cmake_parse_arguments(L "" "DIR" "SUBDIRS;DEPS;EXCLUDE" ${ARGN})
  set(patterns ${L_DIR}/*.cpp ${L_DIR}/*.h)
  foreach(sub ${L_SUBDIRS})
    list(APPEND patterns ${L_DIR}/${sub}/*.cpp ${L_DIR}/${sub}/*.h)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${patterns})
  foreach(ex ${L_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|h)$")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_DEPS})
  else()
    # A layer with no units yet: still a target, so the layers above can name it.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
endfunction()

# One GoogleTest executable per test folder (and the subfolders named in SUBDIRS), registered with
# CTest. Every source it takes is recorded, so vantaro_check_test_sources() can refuse a test file that
# no executable builds.
function(vantaro_tests name)
  cmake_parse_arguments(T "" "DIR" "SUBDIRS;DEPS" ${ARGN})
  set(patterns ${T_DIR}/*.cpp)
  foreach(sub ${T_SUBDIRS})
    list(APPEND patterns ${T_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${patterns})
  set_property(GLOBAL APPEND PROPERTY VANTARO_TEST_SOURCES ${srcs})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${PROJECT_SOURCE_DIR}/tests/support/FixedToday.cpp)
  # Qt6::GuiPrivate: window tests deliver their input through the window system interface
  # (tests/support/WindowInput.h).
  target_link_libraries(${name} PRIVATE ${T_DEPS} Qt6::GuiPrivate GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VANTARO_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()

# Stops the configure when a test file (*Test.cpp under tests/) belongs to no test executable, so a
# moved or new folder can never drop its tests in silence.
function(vantaro_check_test_sources)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  get_property(registered GLOBAL PROPERTY VANTARO_TEST_SOURCES)
  set(orphans)
  foreach(f ${all})
    if(NOT f IN_LIST registered)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
      list(APPEND orphans ${rel})
    endif()
  endforeach()
  if(orphans)
    list(JOIN orphans "\n  " text)
    message(FATAL_ERROR "Test files that no test executable builds (add their folder to a "
                        "vantaro_tests() call in tests/CMakeLists.txt):\n  ${text}")
  endif()
endfunction()
