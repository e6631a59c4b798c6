# The demo data: the project's tools turn the inputs of data/ into files of a staging folder,
# and the build packs those into DataPC.zip in the programs' folder, where the engine mounts it
# as its main archive. Nothing generated is committed.
#
# zyfor_demo_data(<name> ENTRIES <entry...> COMMAND <command...> [DEPENDS <file or target...>])
#   The command writes the entries (paths below ${ZYFOR_DEMO_STAGING}, which are also their
#   names in the archive); they join the archive.
# zyfor_demo_archive()
#   Once, after every folder: the archive of every entry added (target demo-data, built by
#   default).

set(ZYFOR_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)
set(ZYFOR_DEMO_STAGING ${CMAKE_BINARY_DIR}/demo-data)

function(zyfor_demo_data name)
  cmake_parse_arguments(ARG "" "" "ENTRIES;COMMAND;DEPENDS" ${ARGN})
  set(outputs)
  foreach(entry IN LISTS ARG_ENTRIES)
    list(APPEND outputs ${ZYFOR_DEMO_STAGING}/${entry})
  endforeach()
  add_custom_command(OUTPUT ${outputs}
                     COMMAND ${ARG_COMMAND}
                     DEPENDS ${ARG_DEPENDS}
                     COMMENT "Demo data: ${name}"
                     VERBATIM)
  add_custom_target(demo_data_${name} DEPENDS ${outputs})
  set_property(GLOBAL APPEND PROPERTY ZYFOR_DEMO_ENTRIES ${ARG_ENTRIES})
  set_property(GLOBAL APPEND PROPERTY ZYFOR_DEMO_TARGETS demo_data_${name})
endfunction()

function(zyfor_demo_archive)
  get_property(entries GLOBAL PROPERTY ZYFOR_DEMO_ENTRIES)
  get_property(targets GLOBAL PROPERTY ZYFOR_DEMO_TARGETS)
  if(NOT entries OR NOT TARGET zyfor-pack)
    return()
  endif()
  list(SORT entries)
  set(files)
  foreach(entry IN LISTS entries)
    list(APPEND files ${ZYFOR_DEMO_STAGING}/${entry})
  endforeach()
  set(archive ${ZYFOR_PROGRAM_DIR}/DataPC.zip)
  add_custom_command(OUTPUT ${archive}
                     COMMAND zyfor-pack ${archive} ${ZYFOR_DEMO_STAGING} ${entries}
                     DEPENDS zyfor-pack ${files}
                     COMMENT "Demo data: DataPC.zip"
                     VERBATIM)
  add_custom_target(demo-data ALL DEPENDS ${archive})
  add_dependencies(demo-data ${targets})
endfunction()
