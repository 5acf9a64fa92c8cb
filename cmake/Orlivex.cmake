# Shared build settings and helpers for every target of the project.

find_program(ORLIVEX_CCACHE ccache)
if(ORLIVEX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${ORLIVEX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ORLIVEX_CCACHE})
endif()

add_compile_options(-Wall -Wextra)

if(ORLIVEX_SANITIZE AND ORLIVEX_TSAN)
  message(FATAL_ERROR "ORLIVEX_SANITIZE and ORLIVEX_TSAN exclude each other: use two build folders")
endif()
if(ORLIVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ORLIVEX_TSAN)
  # -O1: the pixel loops of the scope and board tests run several times slower under the
  # sanitizer; without optimisation they would take minutes. -Wno-tsan: the scope link
  # reader's fence orders reads of a segment another process writes, which the sanitizer
  # cannot follow anyway.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# orlivex_add_gtest(<target> SOURCES <files...> [LIBS <libs...>] [ENVIRONMENT <VAR=value>] [XVFB]
#                   [TIMEOUT <seconds>] [RESOURCE_LOCK <name> [LOCKED_TESTS <gtest filter>]]
#                   [TSAN [TSAN_SKIP <gtest filter>]])
# One GoogleTest executable per subsystem folder, registered with CTest.
# TSAN marks the executables of libraries that run threads of their own: only those are
# built in the ThreadSanitizer build (ORLIVEX_TSAN). TSAN_SKIP leaves out tests that take
# minutes there (full-size pictures made and copied through instrumented code).
# An ENVIRONMENT entry (one VAR=value) is set for every test of the executable; widget
# tests pass QT_QPA_PLATFORM=offscreen. XVFB marks tests that need an X display
# (OpenGL); they run without leak checks. TIMEOUT replaces the 120 s limit of each test.
# RESOURCE_LOCK names something outside the process the tests use (a fixed shared-memory
# name): CTest never runs two tests holding the same name at once. With LOCKED_TESTS only
# the tests the filter selects (for example "Suite.Test:Other.*") hold it.
function(orlivex_add_gtest target)
  if(NOT ORLIVEX_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "XVFB;TSAN" "TIMEOUT;RESOURCE_LOCK;LOCKED_TESTS;TSAN_SKIP" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(ORLIVEX_TSAN AND NOT T_TSAN)
    return()
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} orlivex_testsupport GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  list(LENGTH T_ENVIRONMENT envCount)
  if(envCount GREATER 1)
    # The discovered tests' property list cannot carry a list value.
    message(FATAL_ERROR "orlivex_add_gtest(${target}): at most one ENVIRONMENT entry")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(properties TIMEOUT ${T_TIMEOUT})
  if(T_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(T_XVFB)
    # Mesa's driver threads make the leak checker's stop-the-world step crash now and
    # then at exit: processes that run OpenGL are checked for memory errors only.
    list(APPEND properties LABELS display ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=set:detect_leaks=0")
  else()
    list(APPEND properties LABELS unit)
  endif()
  if(ORLIVEX_TSAN)
    # A process start costs a second under ThreadSanitizer: the whole executable runs as
    # one test, its tests one after another in one process.
    if(T_TSAN_SKIP)
      add_test(NAME ${target} COMMAND ${target} "--gtest_filter=-${T_TSAN_SKIP}")
    else()
      add_test(NAME ${target} COMMAND ${target})
    endif()
    list(REMOVE_AT properties 0 1)
    list(APPEND properties TIMEOUT 1800)
    if(T_RESOURCE_LOCK)
      list(APPEND properties RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    endif()
    set_tests_properties(${target} PROPERTIES ${properties})
    return()
  endif()
  if(T_RESOURCE_LOCK AND T_LOCKED_TESTS)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "-${T_LOCKED_TESTS}"
      PROPERTIES ${properties})
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${T_LOCKED_TESTS}"
      PROPERTIES ${properties} RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    return()
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
