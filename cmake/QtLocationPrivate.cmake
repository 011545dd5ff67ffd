# Private headers of Qt Location and Qt Positioning (the tiled-map engine classes).
#
# Debian ships no development package with them, but its source package of the installed version
# carries them. At configure time the source package of exactly the installed libqt5location5
# version is fetched with apt under a private configuration in the build folder (nothing of the
# system's apt set-up is changed, and no root is needed), and only its headers are unpacked.
#
# Result: the interface target vyr_qtlocation_private, which adds those headers and the private
# headers of the Qt modules they include.
#
# OSTREVANE_QTLOCATION_SOURCE_DIR may point at an already unpacked source tree of the same
# version instead (for builds without network).

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Qml Quick Positioning Location)

set(OSTREVANE_QTLOCATION_SOURCE_DIR "" CACHE PATH
    "Unpacked Qt Location source tree of the installed version (empty: fetch Debian's source package)")
set(OSTREVANE_QTLOCATION_APT_MIRROR "http://deb.debian.org/debian" CACHE STRING
    "Debian archive from which the Qt Location source package is fetched")
set(OSTREVANE_QTLOCATION_APT_SECURITY "http://deb.debian.org/debian-security" CACHE STRING
    "Debian security archive from which the Qt Location source package is fetched")

set(_qtloc_version "${Qt5Location_VERSION}")

function(_vyr_qtloc_fail what)
    message(FATAL_ERROR "Qt Location private headers: ${what}")
endfunction()

if(OSTREVANE_QTLOCATION_SOURCE_DIR)
    set(_qtloc_root "${OSTREVANE_QTLOCATION_SOURCE_DIR}")
else()
    find_program(_dpkg_query dpkg-query)
    find_program(_apt_get apt-get)
    find_program(_tar tar)
    if(NOT _dpkg_query OR NOT _apt_get OR NOT _tar)
        _vyr_qtloc_fail("dpkg-query, apt-get and tar are needed to fetch Debian's qtlocation-opensource-src; "
                        "or set OSTREVANE_QTLOCATION_SOURCE_DIR to an unpacked Qt Location ${_qtloc_version} source tree")
    endif()
    execute_process(COMMAND "${_dpkg_query}" -W "-f=\${Version}" libqt5location5
                    OUTPUT_VARIABLE _deb_version RESULT_VARIABLE _rc ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _rc EQUAL 0 OR _deb_version STREQUAL "")
        _vyr_qtloc_fail("the Debian package libqt5location5 is not installed (run tools/install-deps.sh)")
    endif()
    # "5.15.8+dfsg-3+deb12u1" -> upstream "5.15.8"
    string(REGEX REPLACE "^([0-9]+:)?([0-9.]+).*$" "\\2" _deb_upstream "${_deb_version}")
    if(NOT _deb_upstream STREQUAL _qtloc_version)
        _vyr_qtloc_fail("the installed libqt5location5 is ${_deb_version} but CMake found Qt Location ${_qtloc_version}; "
                        "the private headers must come from the same version as the library")
    endif()

    string(REGEX REPLACE "[^A-Za-z0-9.+-]" "_" _deb_dir_name "${_deb_version}")
    set(_work "${CMAKE_BINARY_DIR}/qtlocation-private/${_deb_dir_name}")
    set(_qtloc_root "${_work}/headers")
    set(_stamp "${_work}/unpacked.stamp")
    if(NOT EXISTS "${_stamp}")
        message(STATUS "Fetching Debian's qtlocation-opensource-src ${_deb_version} for its private headers")
        file(REMOVE_RECURSE "${_work}")
        file(MAKE_DIRECTORY "${_work}/apt/lists/partial" "${_work}/apt/cache/archives/partial" "${_work}/download")
        set(_keyring "/usr/share/keyrings/debian-archive-keyring.gpg")
        if(NOT EXISTS "${_keyring}")
            _vyr_qtloc_fail("${_keyring} is missing (Debian's package debian-archive-keyring)")
        endif()
        execute_process(COMMAND sh -c ". /etc/os-release && echo \"$VERSION_CODENAME\""
                        OUTPUT_VARIABLE _codename OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(_codename STREQUAL "")
            set(_codename bookworm)
        endif()
        file(WRITE "${_work}/apt/sources.list"
            "deb-src [signed-by=${_keyring}] ${OSTREVANE_QTLOCATION_APT_MIRROR} ${_codename} main\n"
            "deb-src [signed-by=${_keyring}] ${OSTREVANE_QTLOCATION_APT_MIRROR} ${_codename}-updates main\n"
            "deb-src [signed-by=${_keyring}] ${OSTREVANE_QTLOCATION_APT_SECURITY} ${_codename}-security main\n")
        set(_apt_opts
            -o "Dir::Etc::SourceList=${_work}/apt/sources.list"
            -o "Dir::Etc::SourceParts=${_work}/apt/no-parts"
            -o "Dir::State::Lists=${_work}/apt/lists"
            -o "Dir::Cache=${_work}/apt/cache"
            -o "Debug::NoLocking=1")
        # As root, apt would hand the download to its sandbox user, who cannot write here.
        execute_process(COMMAND id -un OUTPUT_VARIABLE _me OUTPUT_STRIP_TRAILING_WHITESPACE)
        list(APPEND _apt_opts -o "APT::Sandbox::User=${_me}")
        execute_process(COMMAND "${_apt_get}" ${_apt_opts} -q update
                        RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
        if(NOT _rc EQUAL 0)
            _vyr_qtloc_fail("apt-get update of the private source list failed:\n${_out}${_err}")
        endif()
        execute_process(COMMAND "${_apt_get}" ${_apt_opts} -q source --download-only
                                "qtlocation-opensource-src=${_deb_version}"
                        WORKING_DIRECTORY "${_work}/download"
                        RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
        if(NOT _rc EQUAL 0)
            _vyr_qtloc_fail("could not fetch qtlocation-opensource-src=${_deb_version} (the installed "
                            "libqt5location5) from Debian:\n${_out}${_err}")
        endif()
        file(GLOB _orig "${_work}/download/qtlocation-opensource-src_*.orig.tar.*")
        list(LENGTH _orig _n)
        if(NOT _n EQUAL 1)
            _vyr_qtloc_fail("the fetched source package has no single upstream tarball in ${_work}/download")
        endif()
        file(MAKE_DIRECTORY "${_qtloc_root}")
        execute_process(COMMAND "${_tar}" -xf "${_orig}" -C "${_qtloc_root}" --strip-components=1 --wildcards
                                "*/include/*" "*/src/location/*.h" "*/src/positioning/*.h"
                                "*/src/positioningquick/*.h"
                        RESULT_VARIABLE _rc ERROR_VARIABLE _err)
        if(NOT _rc EQUAL 0)
            _vyr_qtloc_fail("unpacking the headers of ${_orig} failed: ${_err}")
        endif()
        # Only the headers are kept.
        file(REMOVE_RECURSE "${_work}/download" "${_work}/apt")
        file(WRITE "${_stamp}" "${_deb_version}\n")
    endif()
endif()

set(_qtloc_private "${_qtloc_root}/include/QtLocation/${_qtloc_version}/QtLocation/private")
set(_qtpos_private "${_qtloc_root}/include/QtPositioning/${_qtloc_version}/QtPositioning/private")
if(NOT EXISTS "${_qtloc_private}/qgeotiledmappingmanagerengine_p.h" OR NOT EXISTS "${_qtpos_private}")
    _vyr_qtloc_fail("${_qtloc_root} holds no private headers for Qt Location ${_qtloc_version} "
                    "(expected ${_qtloc_private}); its version differs from the installed Qt Location")
endif()

add_library(vyr_qtlocation_private INTERFACE)
target_include_directories(vyr_qtlocation_private SYSTEM INTERFACE
    "${_qtloc_root}/include"
    "${_qtloc_root}/include/QtLocation/${_qtloc_version}"
    "${_qtloc_root}/include/QtLocation/${_qtloc_version}/QtLocation"
    "${_qtloc_root}/include/QtPositioning/${_qtloc_version}"
    "${_qtloc_root}/include/QtPositioning/${_qtloc_version}/QtPositioning"
    ${Qt5Core_PRIVATE_INCLUDE_DIRS}
    ${Qt5Gui_PRIVATE_INCLUDE_DIRS}
    ${Qt5Qml_PRIVATE_INCLUDE_DIRS}
    ${Qt5Quick_PRIVATE_INCLUDE_DIRS})
message(STATUS "Qt Location ${_qtloc_version} private headers: ${_qtloc_root}")
