# Build settings and the helper functions every area's CMakeLists uses.

# ---- compiler settings, applied to every target of the project ----

# Compiles go through ccache when it is installed, so a build of code built
# before (by another build folder, a CI run after a session) compiles almost
# nothing; a machine without ccache builds the same, uncached. A launcher set
# by the user (CMAKE_<LANG>_COMPILER_LAUNCHER) is kept as it is.
option(SKYLINE_CCACHE "Compile through ccache when it is installed" ON)
if(SKYLINE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT CMAKE_C_COMPILER_LAUNCHER)
    find_program(SKYLINE_CCACHE_PROGRAM ccache)
    if(SKYLINE_CCACHE_PROGRAM)
        set(_launcher ${PROJECT_SOURCE_DIR}/cmake/ccache_launcher.sh ${SKYLINE_CCACHE_PROGRAM})
        set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
        set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
    endif()
endif()

add_compile_options(-Wall -Wextra -Wshadow)
if(SKYLINE_WERROR)
    add_compile_options(-Werror)
endif()
# Math results must not depend on the optimiser: no -ffast-math anywhere.
add_compile_options(-fno-fast-math)
# A unity build includes each source into a batch file, so GCC treats the
# sources as headers and warns about a struct whose field has a type from the
# source's anonymous namespace; that is only a fault in a real header.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

if(SKYLINE_SANITIZE STREQUAL "address")
    set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_compile_options(${_san})
    add_link_options(${_san})
    # The general heap hands its calls to the C library so that ASan sees
    # every block; the engine's pools poison what they have not handed out.
    add_compile_definitions(SKYLINE_SANITIZED=1 SKYLINE_ASAN=1)
elseif(SKYLINE_SANITIZE STREQUAL "thread")
    set(_san -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${_san})
    add_link_options(${_san})
    add_compile_definitions(SKYLINE_SANITIZED=1 SKYLINE_TSAN=1)
elseif(NOT SKYLINE_SANITIZE STREQUAL "")
    message(FATAL_ERROR "SKYLINE_SANITIZE must be empty, address or thread")
endif()

# skyline_library(<name> DIR <folder> [PUBLIC <targets>...] [PRIVATE <targets>...]
#                  [PUBLIC_INCLUDE <dirs>...] [EXCLUDE <regex>...])
# A static library of every .cpp below <folder>. Include paths are rooted at
# src/ (so code writes #include "lib/jolib/util/memory/mempool.h").
# PUBLIC: what the library's public headers include (its users get it too);
# PRIVATE: what only its sources use.
# OBJECT: an object library instead, whose objects go into the one library
# that names it in its PRIVATE list, so that two folders that call each other
# build one archive and no two archives link each other.
function(skyline_library name)
    cmake_parse_arguments(A "OBJECT" "DIR" "PUBLIC;PRIVATE;PUBLIC_INCLUDE;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
    foreach(_ex IN LISTS A_EXCLUDE)
        list(FILTER _srcs EXCLUDE REGEX "${_ex}")
    endforeach()
    if(NOT _srcs)
        # Headers only (or nothing yet): an interface library carries the paths.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${A_PUBLIC_INCLUDE})
        target_link_libraries(${name} INTERFACE ${A_PUBLIC})
        return()
    endif()
    if(A_OBJECT)
        add_library(${name} OBJECT ${_srcs})
    else()
        add_library(${name} STATIC ${_srcs})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${A_PUBLIC_INCLUDE})
    target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
endfunction()

# skyline_test(<name> DIR <folder> [DEPS <targets>...] [LABELS <labels>...]
#               [SOURCES <files>...] [ENVIRONMENT <VAR=value>])
# One GoogleTest executable of every *_test.cpp below <folder>, registered
# with ctest under one label: "unit" by default, or the first of LABELS.
# Label "threaded" puts it in the TSan run too.
# By default the program is one ctest entry that runs all its cases in one
# process (a sanitizer build pays its start-up once per process, not per
# case); a failure names the case in the output. With SKYLINE_TEST_CASES
# every case is its own entry, for picking cases with ctest -R.
function(skyline_test name)
    if(NOT SKYLINE_TESTS)
        return()
    endif()
    cmake_parse_arguments(A "" "DIR;ENVIRONMENT" "DEPS;LABELS;SOURCES" ${ARGN})
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${A_DIR}/*_test.cpp)
    if(NOT _srcs)
        return()
    endif()
    add_executable(${name} ${_srcs} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    # The test framework's header is the largest part of every test file.
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
    # One label per executable: the discovery script cannot carry a list.
    set(_label unit)
    if(A_LABELS)
        list(GET A_LABELS 0 _label)
    endif()
    set(_props LABELS ${_label})
    if(A_ENVIRONMENT)
        list(APPEND _props ENVIRONMENT ${A_ENVIRONMENT})
    endif()
    if(SKYLINE_TEST_CASES)
        # NO_PRETTY_VALUES: a parameterised case keeps the name its generator
        # gave, not the printed bytes of its parameter.
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${_props})
    else()
        # Full output, shown on failure: each case's start line names it even
        # when a sanitizer or a signal ends the process inside it.
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES ${_props})
    endif()
    if(_label STREQUAL "threaded")
        # The ThreadSanitizer run builds only these (target threaded_tests).
        set_property(GLOBAL APPEND PROPERTY SKYLINE_THREADED_TESTS ${name})
    endif()
endfunction()

# skyline_bench(<name> SOURCES <files>... [DEPS <targets>...])
# A Google Benchmark program; each benchmark prints its ratio against the
# comparator it runs in the same process.
function(skyline_bench name)
    if(NOT SKYLINE_BENCH)
        return()
    endif()
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
endfunction()

# skyline_fuzz(<name> SOURCE <file> SEEDS <file> [DEPS <targets>...])
# A fuzz target over LLVMFuzzerTestOneInput. With SKYLINE_LIBFUZZER it links
# libFuzzer (clang); otherwise a small driver runs it over files and folders.
# SEEDS is a program that writes the seed corpus into the folder it is given,
# with the project's own writer; with SKYLINE_FUZZ_RUNS, ctest writes the
# corpus and runs the target over it.
function(skyline_fuzz name)
    cmake_parse_arguments(A "" "SOURCE;SEEDS" "DEPS" ${ARGN})
    add_executable(${name} ${A_SOURCE})
    target_link_libraries(${name} PRIVATE ${A_DEPS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/fuzz)
    if(SKYLINE_LIBFUZZER)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/standalone_driver.cpp)
    endif()
    add_executable(${name}_seeds ${A_SEEDS})
    target_link_libraries(${name}_seeds PRIVATE ${A_DEPS})
    target_include_directories(${name}_seeds PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/fuzz)
    if(SKYLINE_TESTS AND SKYLINE_FUZZ_RUNS AND NOT SKYLINE_LIBFUZZER)
        set(_corpus ${CMAKE_BINARY_DIR}/fuzz_corpus/${name})
        add_test(NAME ${name}.seeds COMMAND ${name}_seeds ${_corpus})
        set_tests_properties(${name}.seeds PROPERTIES FIXTURES_SETUP ${name}_corpus LABELS fuzz)
        add_test(NAME ${name}.corpus COMMAND ${name} ${_corpus})
        set_tests_properties(${name}.corpus PROPERTIES FIXTURES_REQUIRED ${name}_corpus LABELS fuzz)
    endif()
endfunction()
