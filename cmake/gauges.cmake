# The two ways to build gauge modules. Each module becomes
#  - win32: the deliverable <dist>/gauges/<name>.gau, a stripped PE32 DLL exporting only
#    Linkage (ordinal 1) and ImportTable (ordinal 2), with the C and C++ runtimes linked
#    statically, its bitmaps as BITMAP resources and the version resource;
#  - native: <dist>/lib/<name>.so from the same sources, its bitmaps in a table under
#    one extra export, for the host and the tests.
# A module's source sees its own name as VK4_GAUGE_NAME.

# vk4_add_gauge(NAME SOURCE file [ART name] [EXTRA_EXPORTS file])
#   ART: take the bitmaps of another module's artwork (test fixtures).
#   EXTRA_EXPORTS: for test fixtures only, a .def (win32) / version script (native)
#   that replaces the deliverable's two exports.
function(vk4_add_gauge NAME)
  cmake_parse_arguments(G "" "SOURCE;ART;OUTPUT_DIR;WIN32_DEF;NATIVE_MAP" "" ${ARGN})
  if(NOT G_SOURCE)
    message(FATAL_ERROR "vk4_add_gauge(${NAME}): SOURCE is required")
  endif()
  if(NOT G_ART)
    set(G_ART ${NAME})
  endif()
  set(art "${VK4_ART_DIR}/${G_ART}")
  if(WIN32)
    if(NOT G_OUTPUT_DIR)
      set(G_OUTPUT_DIR "${VK4_DIST_DIR}/gauges")
    endif()
    if(NOT G_WIN32_DEF)
      set(G_WIN32_DEF "${PROJECT_SOURCE_DIR}/framework/module.def")
    endif()
    set(VK4_RC_NAME ${NAME})
    set(VK4_RC_BITMAPS "${art}/bitmaps.rc")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/gauge.rc.in" "${CMAKE_CURRENT_BINARY_DIR}/${NAME}.rc" @ONLY)
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${NAME}.rc" PROPERTIES
      OBJECT_DEPENDS "${art}/bitmaps.rc")
    add_library(${NAME} MODULE ${G_SOURCE} "${CMAKE_CURRENT_BINARY_DIR}/${NAME}.rc" ${G_WIN32_DEF})
    set_target_properties(${NAME} PROPERTIES PREFIX "" SUFFIX ".gau"
      LIBRARY_OUTPUT_DIRECTORY "${G_OUTPUT_DIR}" RUNTIME_OUTPUT_DIRECTORY "${G_OUTPUT_DIR}")
    target_link_options(${NAME} PRIVATE -s -Wl,--exclude-all-symbols)
  else()
    if(NOT G_OUTPUT_DIR)
      set(G_OUTPUT_DIR "${VK4_DIST_DIR}/lib")
    endif()
    if(NOT G_NATIVE_MAP)
      set(G_NATIVE_MAP "${PROJECT_SOURCE_DIR}/framework/exports.map")
    endif()
    set_source_files_properties("${art}/bitmaps.S" PROPERTIES GENERATED TRUE)
    add_library(${NAME} MODULE ${G_SOURCE} "${art}/bitmaps.S")
    add_dependencies(${NAME} vk4_artwork)
    set_target_properties(${NAME} PROPERTIES PREFIX "" SUFFIX ".so"
      LIBRARY_OUTPUT_DIRECTORY "${G_OUTPUT_DIR}"
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
      LINK_DEPENDS "${G_NATIVE_MAP}")
    target_link_options(${NAME} PRIVATE "-Wl,--version-script=${G_NATIVE_MAP}")
    if(NOT VK4_FUZZ)
      # (Under clang's sanitizers a module leaves the runtime's symbols to the program.)
      target_link_options(${NAME} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
  target_compile_definitions(${NAME} PRIVATE VK4_GAUGE_NAME="${NAME}")
  target_link_libraries(${NAME} PRIVATE vk4_framework)
  set_property(GLOBAL APPEND PROPERTY VK4_GAUGES ${NAME})
  set_property(GLOBAL APPEND PROPERTY VK4_ART_NAMES ${G_ART})
endfunction()

# The gauges' own modules: each name is written once, in the gauge's header, which the
# artwork reads too. The build reads it from there, so a new row of a family table is a
# new module.
#
# vk4_add_gauges(SOURCE file TABLE header)
#   one module per row of the family table in the header, each row naming its module as
#   .name = "vk4_...", all built from the one source, which finds its row by
#   VK4_GAUGE_NAME. The source is told how many rows the build found (VK4_FAMILY_SIZE),
#   and stops the build if the table holds another number.
# vk4_add_gauges(SOURCE file NAMED_IN header [NAME identifier])
#   one module, named in the header as `inline constexpr char name[] = "vk4_...";` (or
#   another identifier than `name`, where one header names two gauges).
function(vk4_add_gauges)
  cmake_parse_arguments(F "" "SOURCE;TABLE;NAMED_IN;NAME" "" ${ARGN})
  if(NOT F_SOURCE OR (NOT F_TABLE AND NOT F_NAMED_IN))
    message(FATAL_ERROR "vk4_add_gauges: SOURCE and TABLE or NAMED_IN are required")
  endif()
  if(F_TABLE)
    set(from "${CMAKE_CURRENT_SOURCE_DIR}/${F_TABLE}")
    set(pattern "\\.name = \"(vk4_[a-z0-9_]+)\"")
  else()
    if(NOT F_NAME)
      set(F_NAME name)
    endif()
    set(from "${CMAKE_CURRENT_SOURCE_DIR}/${F_NAMED_IN}")
    set(pattern "constexpr char ${F_NAME}\\[\\] = \"(vk4_[a-z0-9_]+)\"")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${from}")
  file(STRINGS "${from}" lines REGEX "${pattern}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${pattern}" found "${line}")
    list(APPEND names "${CMAKE_MATCH_1}")
  endforeach()
  list(LENGTH names count)
  if(count EQUAL 0)
    message(FATAL_ERROR "vk4_add_gauges: ${from} names no module (expected ${pattern})")
  endif()
  set(unique ${names})
  list(REMOVE_DUPLICATES unique)
  list(LENGTH unique unique_count)
  if(NOT unique_count EQUAL count)
    message(FATAL_ERROR "vk4_add_gauges: ${from} names a module twice: ${names}")
  endif()
  if(NOT F_TABLE AND count GREATER 1)
    message(FATAL_ERROR "vk4_add_gauges: ${from} names ${count} modules; a family needs TABLE")
  endif()
  foreach(name IN LISTS names)
    vk4_add_gauge(${name} SOURCE ${F_SOURCE})
    target_link_libraries(${name} PRIVATE vk4_gauge_tables)
    set_property(GLOBAL APPEND PROPERTY VK4_DELIVERABLES ${name})
    if(F_TABLE)
      target_compile_definitions(${name} PRIVATE VK4_FAMILY_SIZE=${count})
    endif()
  endforeach()
endfunction()

# Native only, after every module is added: one run of the artwork program draws every
# picture. A module's resource lists change only when its pictures do, so a new drawing
# relinks only the modules it touches.
function(vk4_artwork_rule)
  get_property(names GLOBAL PROPERTY VK4_ART_NAMES)
  list(REMOVE_DUPLICATES names)
  set(outputs "")
  foreach(n IN LISTS names)
    list(APPEND outputs "${VK4_ART_DIR}/${n}/bitmaps.S" "${VK4_ART_DIR}/${n}/bitmaps.rc")
  endforeach()
  add_custom_command(
    OUTPUT "${VK4_ART_DIR}/stamp"
    BYPRODUCTS ${outputs}
    # Fontconfig keeps its caches to the end: no leak report for the artwork program.
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:vk4_art> "${VK4_ART_DIR}"
    # The lettering table beside the modules of both builds, where the host's panel checks
    # look for it.
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VK4_DIST_DIR}/lib" "${VK4_DIST_DIR}/gauges"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${VK4_ART_DIR}/lettering.json" "${VK4_DIST_DIR}/lib/lettering.json"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${VK4_ART_DIR}/lettering.json" "${VK4_DIST_DIR}/gauges/lettering.json"
    COMMAND ${CMAKE_COMMAND} -E touch "${VK4_ART_DIR}/stamp"
    DEPENDS vk4_art
    COMMENT "Drawing the panel's bitmaps")
  add_custom_target(vk4_artwork ALL DEPENDS "${VK4_ART_DIR}/stamp")
endfunction()
