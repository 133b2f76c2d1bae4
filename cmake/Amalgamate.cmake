# Writes the two-file drop-in, OUTPUT/filesTesto.h and OUTPUT/filesTesto.cpp,
# from the sources in SOURCES (run with cmake -P by the amalgamate target).
# The .cpp is the units one after another, each private header taken
# in where it is first included and left out after. The platform layer
# comes first: it defines _FILE_OFFSET_BITS before its first #include, so
# the definition comes before every system header, as it must.
cmake_minimum_required(VERSION 3.16)
# UNITS and HEADERS, the store's units in order and its private headers,
# come from the build, comma-separated, which keeps their one list.
string(REPLACE "," ";" units "${UNITS}")
string(REPLACE "," ";" private_headers "${HEADERS}")
if(NOT units OR NOT private_headers)
  message(FATAL_ERROR "Amalgamate.cmake needs -DUNITS=... and -DHEADERS=... from the build")
endif()

set(notice "// Generated from filesTesto's sources by its amalgamate target: do not edit.\n")
file(READ "${SOURCES}/filesTesto.h" public_header)
file(MAKE_DIRECTORY "${OUTPUT}")
file(WRITE "${OUTPUT}/filesTesto.h.new" "${notice}${public_header}")

set(joined "${notice}// Compile this file in any C++17 build, beside filesTesto.h: it needs no\n"
           "// include path and no definitions.\n")
set(taken_in)
foreach(unit IN LISTS units)
  file(READ "${SOURCES}/${unit}" text)
  # Again until no private header is left: a header taken in may include
  # another.
  set(changed ON)
  while(changed)
    set(changed OFF)
    foreach(header IN LISTS private_headers)
      set(line "#include \"${header}\"\n")
      string(FIND "${text}" "${line}" at)
      if(at EQUAL -1)
        continue()
      endif()
      set(changed ON)
      if(header IN_LIST taken_in)
        string(REPLACE "${line}" "" text "${text}")
      else()
        # In place of its first include; the others, which two headers
        # taken in here may both have, go.
        file(READ "${SOURCES}/${header}" header_text)
        string(SUBSTRING "${text}" 0 ${at} before)
        string(LENGTH "${line}" line_length)
        math(EXPR after_at "${at} + ${line_length}")
        string(SUBSTRING "${text}" ${after_at} -1 after)
        string(REPLACE "${line}" "" after "${after}")
        set(text "${before}// ---- ${header}\n${header_text}// ---- ${unit}, again\n${after}")
        list(APPEND taken_in ${header})
      endif()
    endforeach()
  endwhile()
  string(APPEND joined "\n// ---- ${unit}\n${text}")
endforeach()
file(WRITE "${OUTPUT}/filesTesto.cpp.new" "${joined}")

# Written only when they change, so that what builds on them is not built
# again for nothing.
foreach(file filesTesto.h filesTesto.cpp)
  configure_file("${OUTPUT}/${file}.new" "${OUTPUT}/${file}" COPYONLY)
  file(REMOVE "${OUTPUT}/${file}.new")
endforeach()
