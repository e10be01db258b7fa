# kelvox_subsystem(<name> [UNITS <unit>...] [DEPS <library>...]
#                  [LIBS <system library>...] [HEADERS <header>...])
# One static library per subsystem folder, made of every .cpp in the folder.
# Sources are picked up by glob so a new unit needs no edit here. UNITS makes
# a library of just those units of the folder (<unit>.cpp and its split
# sources <unit>_*.cpp); a later library of the same folder leaves them out.
# DEPS names exactly the libraries whose headers or routines it uses. HEADERS
# names single headers of other folders the library may include (a unit it
# builds from those folders' sources itself).
function(kelvox_subsystem name)
    cmake_parse_arguments(ARG "" "" "UNITS;DEPS;LIBS;HEADERS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    # Program main units live beside the library but are not part of it.
    list(FILTER sources EXCLUDE REGEX "/main_[^/]*\\.cpp$")
    get_directory_property(claimed KELVOX_CLAIMED_UNITS)
    if(ARG_UNITS)
        set(mine)
        foreach(unit IN LISTS ARG_UNITS)
            set(one ${sources})
            list(FILTER one INCLUDE REGEX "/${unit}(_[^/]*)?\\.cpp$")
            list(APPEND mine ${one})
        endforeach()
        set(sources ${mine})
        list(APPEND claimed ${ARG_UNITS})
        set_directory_properties(PROPERTIES KELVOX_CLAIMED_UNITS "${claimed}")
    else()
        foreach(unit IN LISTS claimed)
            list(FILTER sources EXCLUDE REGEX "/${unit}(_[^/]*)?\\.cpp$")
        endforeach()
    endif()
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
    file(RELATIVE_PATH dir ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(archive)
    if(sources)
        set(archive $<TARGET_FILE:kelvox_${name}>)
    endif()
    kelvox_layer(${name} ${dir} DEPS ${ARG_DEPS} HEADERS ${ARG_HEADERS} UNITS ${ARG_UNITS}
                 ARCHIVE ${archive})
endfunction()

# kelvox_layer(<name> <folder> [DEPS <library>...] [HEADERS <header>...]
#              [UNITS <unit>...] [ARCHIVE <file>])
# Records what the sources of <folder> (or only of its UNITS) may include,
# for the include check (scripts/check-includes): the headers of their own
# library and of the libraries it declares, and the HEADERS named. ARCHIVE
# is the built library, whose undefined symbols the check holds to the
# dependencies too.
function(kelvox_layer name dir)
    cmake_parse_arguments(ARG "" "ARCHIVE" "DEPS;HEADERS;UNITS" ${ARGN})
    string(JOIN "," deps ${ARG_DEPS})
    string(JOIN "," headers ${ARG_HEADERS})
    string(JOIN "," units ${ARG_UNITS})
    set_property(GLOBAL APPEND PROPERTY KELVOX_LAYERS
                 "lib|${name}|${dir}|${deps}|${headers}|${units}|${ARG_ARCHIVE}")
endfunction()

# kelvox_program(<name> <main unit> DEPS <library>...)
# A program from its main unit, linked with the libraries it builds on; the
# include check holds the main unit to those.
function(kelvox_program name main)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    add_executable(${name} ${main})
    foreach(dep IN LISTS ARG_DEPS)
        target_link_libraries(${name} PRIVATE kelvox_${dep})
    endforeach()
    file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${main})
    string(JOIN "," deps ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY KELVOX_LAYERS "program|${name}|${path}|${deps}|||")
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
        PROPERTIES LABELS "unit;${sub}" PROCESSORS 2)
endfunction()

# kelvox_linked_program(<source> <tag>)
# A program of one source file, named after it, linked with the subsystem
# libraries its "// <tag>-links: <sub> <sub>" line names (the benchmarks and
# the fuzz targets). A changed links line configures again.
function(kelvox_linked_program src tag)
    get_filename_component(stem ${src} NAME_WE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    file(STRINGS ${src} links REGEX "^// ${tag}-links:")
    string(REPLACE "// ${tag}-links:" "" links "${links}")
    separate_arguments(links UNIX_COMMAND "${links}")
    add_executable(${stem} ${src})
    foreach(sub IN LISTS links)
        target_link_libraries(${stem} PRIVATE kelvox_${sub})
    endforeach()
endfunction()
