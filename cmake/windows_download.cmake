# What a Windows user downloads: dist/vk4-panel-windows.zip, one folder "vk4-panel" with
# gaugehost.exe, its fonts and licences, the .gau files (and their lettering table) in
# gauges/, the panel's layouts, scenarios and states, the docs, README-windows.txt and
# flightgear/ (the protocol file and the mapping). Made by the win32 build.
get_property(deliverables GLOBAL PROPERTY VK4_DELIVERABLES)
set(download_gau)
foreach(name IN LISTS deliverables)
  list(APPEND download_gau "${VK4_DIST_DIR}/gauges/${name}.gau")
endforeach()
# Beside them, each module's smallest lettering, for the edit mode's size warning.
list(APPEND download_gau "${VK4_DIST_DIR}/gauges/lettering.json")
file(GLOB_RECURSE download_panel CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/panel/*")
file(GLOB download_docs CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/*.md" "${PROJECT_SOURCE_DIR}/docs/*.png")
set(download_zip "${VK4_DIST_DIR}/vk4-panel-windows.zip")
string(REPLACE ";" "|" gau_list "${download_gau}")
string(REPLACE ";" "|" docs_list "${download_docs}")
string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
add_custom_command(OUTPUT "${download_zip}"
  COMMAND ${CMAKE_COMMAND} "-DZIP=${download_zip}" "-DSTAGE=${CMAKE_BINARY_DIR}/download"
    "-DPROGRAM=$<TARGET_FILE:gaugehost>" "-DPROGRAM_DIR=${VK4_DIST_DIR}/win32" "-DGAU=${gau_list}"
    "-DPANEL=${PROJECT_SOURCE_DIR}/panel" "-DDOCS=${docs_list}"
    "-DREADME=${PROJECT_SOURCE_DIR}/docs/README-windows.txt"
    "-DEMULATOR=${emulator}" "-DMAPPING=${PROJECT_SOURCE_DIR}/host/feed/flightgear.json"
    -P "${PROJECT_SOURCE_DIR}/cmake/make_download.cmake"
  DEPENDS gaugehost ${deliverables} ${download_gau} ${download_panel} ${download_docs}
    "${PROJECT_SOURCE_DIR}/docs/README-windows.txt" "${PROJECT_SOURCE_DIR}/cmake/make_download.cmake"
    "${PROJECT_SOURCE_DIR}/host/feed/flightgear.json"
  COMMENT "Packing ${download_zip}" VERBATIM)
add_custom_target(windows_download ALL DEPENDS "${download_zip}")
