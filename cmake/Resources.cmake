# Icons, cursors and the Oxanium typeface, embedded into the shared code target.
# scripts/setup fetches the font package; configuring converts its WOFF files to TTF (JUCE 7 reads
# neither WOFF nor WOFF2) and copies the package's licence beside them.
if(DEFINED ENV{VELMORIC2_CACHE_DIR})
    set(velmoric2_cache_dir "$ENV{VELMORIC2_CACHE_DIR}")
else()
    set(velmoric2_cache_dir "$ENV{HOME}/.cache/velmoric2")
endif()
set(VELMORIC2_FONT_PACKAGE_DIR "${velmoric2_cache_dir}/fontsource-oxanium/package"
    CACHE PATH "Unpacked @fontsource/oxanium npm package (fetched by scripts/setup)")

set(velmoric2_fonts_dir ${CMAKE_CURRENT_BINARY_DIR}/resources/fonts)
file(MAKE_DIRECTORY ${velmoric2_fonts_dir})
set(velmoric2_font_files)
foreach(entry IN ITEMS Regular:400 Bold:700)
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 style)
    list(GET entry 1 weight)
    set(woff ${VELMORIC2_FONT_PACKAGE_DIR}/files/oxanium-latin-${weight}-normal.woff)
    set(ttf ${velmoric2_fonts_dir}/Oxanium_${style}.ttf)
    if(NOT EXISTS ${woff})
        message(FATAL_ERROR "Missing ${woff}: run scripts/setup to fetch the Oxanium font package")
    endif()
    if(NOT EXISTS ${ttf} OR ${woff} IS_NEWER_THAN ${ttf})
        execute_process(
            COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/resources/fonts/woff_to_ttf.py ${woff} ${ttf}
            RESULT_VARIABLE converted)
        if(NOT converted EQUAL 0)
            message(FATAL_ERROR "Converting ${woff} failed: is python3-fonttools installed (scripts/setup)?")
        endif()
    endif()
    list(APPEND velmoric2_font_files ${ttf})
endforeach()
configure_file(${VELMORIC2_FONT_PACKAGE_DIR}/LICENSE ${velmoric2_fonts_dir}/Oxanium-OFL.txt COPYONLY)

file(GLOB velmoric2_svg_files CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/*.svg
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/cursors/*.svg)

juce_add_binary_data(velmoric2_resources
    HEADER_NAME VelmoricResources.h
    NAMESPACE VelmoricResources
    SOURCES ${velmoric2_font_files} ${velmoric2_svg_files})

# Only the one file that looks resources up sees the generated header, so the include folders of
# the shared target (and the compiler cache's hits on JUCE) stay as they were.
target_link_libraries(velmoric2 PRIVATE $<LINK_ONLY:velmoric2_resources>)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/gui/widgets/EmbeddedResources.cpp PROPERTIES
    INCLUDE_DIRECTORIES $<TARGET_PROPERTY:velmoric2_resources,INTERFACE_INCLUDE_DIRECTORIES>)
