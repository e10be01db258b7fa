# kelvox_subsystem(<name> [DEPS <library>...] [LIBS <system library>...])
# One static library per subsystem folder, made of every .cpp in the folder.
# Sources are picked up by glob so a new unit needs no edit here.
function(kelvox_subsystem name)
    cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    # Program main units live beside the library but are not part of it.
    list(FILTER sources EXCLUDE REGEX "/main_[^/]*\\.cpp$")
    # A folder with headers only so far still gives a library to link.
    set(scope PUBLIC)
    if(sources)
        add_library(kelvox_${name} STATIC ${sources})
    else()
        add_library(kelvox_${name} INTERFACE)
        set(scope INTERFACE)
    endif()
    target_include_directories(kelvox_${name} ${scope} ${CMAKE_SOURCE_DIR})
    foreach(dep IN LISTS ARG_DEPS)
        target_link_libraries(kelvox_${name} ${scope} kelvox_${dep})
    endforeach()
    if(ARG_LIBS)
        target_link_libraries(kelvox_${name} ${scope} ${ARG_LIBS})
    endif()
endfunction()

# kelvox_unit_tests(<subsystem> [DEPS <library>...])
# One GoogleTest program per subsystem from tests/<subsystem>/*_test.cpp.
function(kelvox_unit_tests sub)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*_test.cpp)
    if(NOT sources OR NOT TARGET kelvox_${sub})
        return()
    endif()
    add_executable(${sub}_tests ${sources})
    target_link_libraries(${sub}_tests PRIVATE kelvox_${sub} GTest::gtest_main GTest::gmock)
    foreach(dep IN LISTS ARG_DEPS)
        target_link_libraries(${sub}_tests PRIVATE kelvox_${dep})
    endforeach()
    target_compile_definitions(${sub}_tests PRIVATE
        KELVOX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        KELVOX_BINARY_DIR="${CMAKE_BINARY_DIR}"
        KELVOX_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
    gtest_discover_tests(${sub}_tests
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "unit;${sub}")
endfunction()
