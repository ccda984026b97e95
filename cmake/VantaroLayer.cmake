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

# One GoogleTest executable per test folder, registered with CTest.
function(vantaro_tests name)
  cmake_parse_arguments(T "" "DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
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
