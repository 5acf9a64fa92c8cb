# Shared build settings and helpers for every target of the project.

find_program(ORLIVEX_CCACHE ccache)
if(ORLIVEX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${ORLIVEX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ORLIVEX_CCACHE})
endif()

add_compile_options(-Wall -Wextra)

if(ORLIVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# orlivex_add_gtest(<target> SOURCES <files...> [LIBS <libs...>] [ENVIRONMENT <VAR=value...>] [XVFB])
# One GoogleTest executable per subsystem folder, registered with CTest.
# ENVIRONMENT entries are set for every test of the executable; widget tests pass
# QT_QPA_PLATFORM=offscreen. XVFB marks tests that need an X display (OpenGL); they run
# without leak checks.
function(orlivex_add_gtest target)
  if(NOT ORLIVEX_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "XVFB" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} orlivex_testsupport GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  set(labels unit)
  if(T_XVFB)
    set(labels display)
    # Mesa's driver threads make the leak checker's stop-the-world step crash now and
    # then at exit; processes that run OpenGL are checked for memory errors only.
    list(APPEND T_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}" LABELS "${labels}" TIMEOUT 120)
endfunction()
