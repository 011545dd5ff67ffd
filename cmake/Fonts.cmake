# The interface's fonts come from Debian's font packages (fonts-open-sans, fonts-nanum), compiled
# into the core's resources at build time under the names the application loads. They are large:
# rcc writes them straight into an object file ("big resources") instead of a C++ array that
# would take minutes to compile.
set(OSTREVANE_FONT_FILES
    "opensans=/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"
    "opensans-demibold=/usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf"
    "NanumGothic-Regular=/usr/share/fonts/truetype/nanum/NanumGothic.ttf"
    "NanumGothic-Bold=/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf")
set(_fonts_qrc "<RCC>\n    <qresource prefix=\"/fonts\">\n")
foreach(_entry IN LISTS OSTREVANE_FONT_FILES)
    string(REGEX REPLACE "=.*$" "" _alias "${_entry}")
    string(REGEX REPLACE "^[^=]*=" "" _file "${_entry}")
    if(NOT EXISTS "${_file}")
        message(FATAL_ERROR "Font ${_file} is missing: install fonts-open-sans and fonts-nanum (tools/install-deps.sh)")
    endif()
    string(APPEND _fonts_qrc "        <file alias=\"${_alias}\">${_file}</file>\n")
endforeach()
string(APPEND _fonts_qrc "    </qresource>\n</RCC>\n")
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/fonts.qrc" CONTENT "${_fonts_qrc}" @ONLY)
qt5_add_big_resources(OSTREVANE_FONT_OBJECTS "${CMAKE_CURRENT_BINARY_DIR}/fonts.qrc")
target_sources(ostrevane_core PRIVATE ${OSTREVANE_FONT_OBJECTS})
