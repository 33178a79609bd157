# Fails when the folders of one tier include each other round in a circle
# (window/a includes window/b, which includes window/a, or a longer ring). Such
# folders are one piece in two places: neither can be read, tested or moved
# without the other. Reads the #include "tier/folder/..." lines of every source
# under ROOT's tiers; an include of another tier is the compiler's check
# (the other tests here), not this one.
#
#   cmake -DROOT=<source tree> [-DTIERS="logic;engine;window;programs"] -P FolderCycles.cmake
cmake_minimum_required (VERSION 3.16)

if (NOT ROOT)
    message (FATAL_ERROR "FolderCycles.cmake: give -DROOT=<source tree>")
endif()

if (NOT TIERS)
    set (TIERS logic engine window programs)
endif()

set (folders "")
set (edgeCount 0)

foreach (tier IN LISTS TIERS)
    file (GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${tier}/*.h" "${ROOT}/${tier}/*.cpp")

    foreach (source IN LISTS sources)
        # The folder is the path's first two parts; a file in the tier's own root has none.
        if (NOT source MATCHES "^([^/]+/[^/]+)/")
            continue()
        endif()
        set (from "${CMAKE_MATCH_1}")
        string (REPLACE "/" "__" fromVar "${from}")

        file (STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")

        foreach (line IN LISTS lines)
            if (NOT line MATCHES "\"(${tier}/[^/\"]+)/[^\"]+\"")
                continue()
            endif()
            set (to "${CMAKE_MATCH_1}")

            if (to STREQUAL from)
                continue()
            endif()

            list (APPEND folders "${from}" "${to}")
            list (APPEND "out_${fromVar}" "${to}")
            # One place that includes it, to name in the failure.
            string (REPLACE "/" "__" toVar "${to}")
            if (NOT DEFINED "why_${fromVar}_${toVar}")
                set ("why_${fromVar}_${toVar}" "${source}: ${line}")
            endif()
            math (EXPR edgeCount "${edgeCount} + 1")
        endforeach()
    endforeach()
endforeach()

list (REMOVE_DUPLICATES folders)

# For each folder, every folder it reaches; a folder that reaches itself is in a ring.
set (rings "")
set (inRings "")

foreach (start IN LISTS folders)
    # A ring is told once, from its first folder.
    if (start IN_LIST inRings)
        continue()
    endif()

    string (REPLACE "/" "__" startVar "${start}")
    set (reached "")
    set (queue ${out_${startVar}})
    # Where each folder was first reached from, to spell the ring out.
    set ("via_${startVar}" "")

    foreach (next IN LISTS queue)
        string (REPLACE "/" "__" nextVar "${next}")
        set ("via_${nextVar}" "${start}")
    endforeach()

    while (queue)
        list (POP_FRONT queue folder)

        if (folder IN_LIST reached)
            continue()
        endif()
        list (APPEND reached "${folder}")

        if (folder STREQUAL start)
            break()
        endif()

        string (REPLACE "/" "__" folderVar "${folder}")

        foreach (next IN LISTS out_${folderVar})
            if (NOT next IN_LIST reached AND NOT next IN_LIST queue)
                string (REPLACE "/" "__" nextVar "${next}")
                set ("via_${nextVar}" "${folder}")
                list (APPEND queue "${next}")
            endif()
        endforeach()
    endwhile()

    if (NOT start IN_LIST reached)
        continue()
    endif()

    # Back from start along the "via" links: the ring, in include order.
    set (ring "${start}")
    set (at "${start}")
    set (steps "")

    while (TRUE)
        string (REPLACE "/" "__" atVar "${at}")
        set (previous "${via_${atVar}}")
        if (previous STREQUAL "")
            message (FATAL_ERROR "FolderCycles.cmake: lost the ring at ${at}")
        endif()
        string (REPLACE "/" "__" previousVar "${previous}")
        list (PREPEND steps "    ${why_${previousVar}_${atVar}}")
        list (PREPEND ring "${previous}")
        list (APPEND inRings "${previous}")
        set (at "${previous}")

        if (at STREQUAL start)
            break()
        endif()
    endwhile()

    list (JOIN ring " -> " ringText)
    list (JOIN steps "\n" stepsText)
    list (APPEND rings "${ringText}\n${stepsText}")
endforeach()

if (rings)
    list (JOIN rings "\n" ringsText)
    message (FATAL_ERROR "include cycle between folders of a tier:\n${ringsText}")
endif()

list (LENGTH folders folderCount)
message (STATUS "no include cycle between folders: ${folderCount} folders, ${edgeCount} includes across folders")
