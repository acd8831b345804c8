cmake_minimum_required(VERSION 3.25)
# Which folder may include which: the layers point one way, and the engine
# sees only the platform's interfaces, never an implementation.
#   cmake -DSOURCE_DIR=<project root> -P scripts/check_layers.cmake
# Fails listing every include that breaks the table.

# folder -> folders its files may include (besides its own)
set(allowed_common "")
set(allowed_i18n common)
set(allowed_metadata common)
set(allowed_platform common)
set(allowed_settings common)
set(allowed_version common)
set(allowed_engine common i18n metadata platform)
set(allowed_update common i18n platform settings version engine)
set(allowed_cli common i18n metadata platform engine settings version)
set(allowed_ui common i18n metadata platform engine settings version update)
set(allowed_testgen common)

# The platform headers that hold only interfaces or plain functions.
set(platform_interfaces volume.h shell.h open_failure.h system_queries.h)

set(errors "")
foreach(folder common i18n metadata platform settings version engine update cli ui testgen)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp"
       "${SOURCE_DIR}/${folder}/*.c")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      if(NOT included MATCHES "/")
        continue()  # a file beside it
      endif()
      string(REGEX REPLACE "/.*" "" target "${included}")
      string(REGEX REPLACE "^[^/]*/" "" header "${included}")
      file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
      if(target STREQUAL folder)
        continue()
      endif()
      if(NOT target IN_LIST allowed_${folder})
        string(APPEND errors "  ${relative}: ${folder}/ may not include ${included}\n")
      elseif(folder STREQUAL "engine" AND target STREQUAL "platform"
             AND NOT header IN_LIST platform_interfaces)
        string(APPEND errors "  ${relative}: engine/ may include only the platform's interfaces, not ${included}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors)
  message(FATAL_ERROR "Includes across the layers:\n${errors}")
endif()
message(STATUS "layers: every include points down")
