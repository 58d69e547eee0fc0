# Rooms: every part of the tree is included by its path ("host/core/host.h"), and a target
# sees only its own room and the rooms of what it links. A room's include root is a
# folder of the build tree holding one link, to the room's own folder; so from host/core,
# #include "host/sim/model.h" finds no such file, and an include that runs the wrong way
# (up the layers, or sideways) stops the build.
#
# vk4_room(TARGET FOLDER): TARGET's headers are those of FOLDER (relative to the
# project); TARGET and whoever links it see them.
function(vk4_room target folder)
  string(REPLACE "/" "_" id "${folder}")
  set(root "${CMAKE_BINARY_DIR}/rooms/${id}")
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT EXISTS "${root}/${folder}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  elseif(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()
