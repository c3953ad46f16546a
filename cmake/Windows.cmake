# What the Windows build (cmake/mingw-w64-x86_64.cmake) adds to the project:
# the image and compression libraries built for Windows, the face's font
# carried inside the program, the .exe's icon, and a static link.

set (TALVORIN_WINDOWS_LIBRARIES "${PROJECT_BINARY_DIR}/libraries/prefix" CACHE PATH
     "Where scripts/windows/libraries.sh put libpng, libjpeg and zlib for Windows")

foreach (library png16 jpeg z)
    if (NOT EXISTS "${TALVORIN_WINDOWS_LIBRARIES}/lib/lib${library}.a")
        message (FATAL_ERROR "lib${library}.a is not in ${TALVORIN_WINDOWS_LIBRARIES}/lib: "
                             "scripts/windows/libraries.sh builds it (scripts/build-windows.sh runs it)")
    endif()
endforeach()

# Debian's framework includes <png.h>, <jpeglib.h> and <zlib.h> (its juce_core.h
# turns the bundled copies off) and leaves the linking to the program.
add_library (talvorin_windows_image_libraries INTERFACE)
target_include_directories (talvorin_windows_image_libraries SYSTEM INTERFACE "${TALVORIN_WINDOWS_LIBRARIES}/include")
target_link_libraries (talvorin_windows_image_libraries INTERFACE
    "${TALVORIN_WINDOWS_LIBRARIES}/lib/libpng16.a"
    "${TALVORIN_WINDOWS_LIBRARIES}/lib/libjpeg.a"
    "${TALVORIN_WINDOWS_LIBRARIES}/lib/libz.a")

# One .exe with nothing beside it: the C and C++ runtimes and winpthreads are
# linked in, so no MinGW DLL has to be shipped.
add_link_options (-static -static-libgcc -static-libstdc++)

# What is shipped carries no symbols (they are half of the .exe).
add_link_options ($<$<CONFIG:Release,MinSizeRel>:-s>)

# OCR-A is not installed on Windows: Debian's fonts-ocr-a (public domain) is
# built into the program (source/platform/windows/EmbeddedFont.cpp).
set (TALVORIN_OCRA_FONT "/usr/share/fonts/truetype/ocr-a/OCRA.ttf" CACHE FILEPATH
     "The OCR-A face built into the Windows program (Debian's fonts-ocr-a)")

if (NOT EXISTS "${TALVORIN_OCRA_FONT}")
    message (FATAL_ERROR "${TALVORIN_OCRA_FONT} is missing: install fonts-ocr-a (scripts/setup.sh windows)")
endif()

juce_add_binary_data (talvorin_font_data
    HEADER_NAME TalvorinFont.h
    NAMESPACE TalvorinFont
    SOURCES "${TALVORIN_OCRA_FONT}")

# The .exe's icon in the taskbar, Alt+Tab and Explorer, from the pictures the
# Linux desktop entry uses; juce_add_gui_app writes the resource script.
set (TALVORIN_APP_RESOURCES
    COMPANY_NAME "TALVORIN"
    ICON_BIG "${PROJECT_SOURCE_DIR}/packaging/icons/talvorin-256.png"
    ICON_SMALL "${PROJECT_SOURCE_DIR}/packaging/icons/talvorin-32.png")

# The tests run the Windows programs under Wine (scripts/windows/wine-run.sh):
# in a Wine prefix of this build's own, each on an Xvfb of its own.
set (TALVORIN_WINEPREFIX "${PROJECT_BINARY_DIR}/wineprefix" CACHE PATH "The Wine prefix the Windows tests run in")
set (CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/windows/wine-run.sh" --prefix "${TALVORIN_WINEPREFIX}")
