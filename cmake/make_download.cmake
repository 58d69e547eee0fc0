# Lays out the Windows download in STAGE/vk4-panel and packs it into ZIP (see
# windows_download.cmake for what goes in). Text files get Windows line ends.
set(top "${STAGE}/vk4-panel")
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${top}/gauges" "${top}/docs")
file(COPY "${PROGRAM}" "${PROGRAM_DIR}/fonts" "${PROGRAM_DIR}/licences" DESTINATION "${top}")
string(REPLACE "|" ";" gau "${GAU}")
file(COPY ${gau} DESTINATION "${top}/gauges")
file(COPY "${PANEL}" DESTINATION "${top}")
string(REPLACE "|" ";" docs "${DOCS}")
file(COPY ${docs} DESTINATION "${top}/docs")
configure_file("${README}" "${top}/README-windows.txt" NEWLINE_STYLE CRLF)
# FlightGear's protocol file, as the program makes it, and the mapping it goes with.
file(MAKE_DIRECTORY "${top}/flightgear")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${PROGRAM}" feed protocol
  OUTPUT_FILE "${top}/flightgear/vk4-panel.xml" RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "gaugehost.exe feed protocol failed")
endif()
configure_file("${MAPPING}" "${top}/flightgear/flightgear-mapping.json" COPYONLY)
file(REMOVE "${ZIP}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${ZIP}" --format=zip vk4-panel
  WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "could not pack ${ZIP}")
endif()
