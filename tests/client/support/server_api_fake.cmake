# Writes the members of the server-interface test fake from the interface's
# generated header, so the fake follows the interface as it changes: every
# pure virtual member of the IQvServerApi chain becomes an override that
# asks the fake for the handler a test installed under its name. The class
# body gets the declarations; their definitions go to one source, compiled
# once for every test that uses the fake rather than in each of its sources.
#   cmake -DHEADER=<server_api.h> -DOUTPUT=<members.inc> -DSOURCE=<members.cpp>
#         -P server_api_fake.cmake
file(STRINGS "${HEADER}" lines REGEX "^  virtual HRESULT [A-Za-z_0-9]+\\(.*\\) = 0;$")
# The header's name only: a path of the build folder would make the text,
# and the compiler cache's key, differ between checkouts.
get_filename_component(header_name "${HEADER}" NAME)
set(body "// Written by server_api_fake.cmake from ${header_name}.\n")
set(source "// Written by server_api_fake.cmake from ${header_name}.\n#include \"tests/client/support/fake_server_api.h\"\n\nnamespace qv::testing {\n\n")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^  virtual HRESULT ([A-Za-z_0-9]+)\\((.*)\\) = 0;$" "\\1" name "${line}")
  string(REGEX REPLACE "^  virtual HRESULT ([A-Za-z_0-9]+)\\((.*)\\) = 0;$" "\\2" params "${line}")
  set(args "")
  if(NOT params STREQUAL "")
    string(REPLACE "," ";" param_list "${params}")
    foreach(param IN LISTS param_list)
      string(REGEX MATCH "[A-Za-z_0-9]+ *$" arg "${param}")
      string(STRIP "${arg}" arg)
      if(arg STREQUAL "")
        message(FATAL_ERROR "${HEADER}: no parameter name in '${param}' of ${name}")
      endif()
      string(APPEND args ", ${arg}")
    endforeach()
  endif()
  string(APPEND body "HRESULT ${name}(${params}) override;\n")
  string(APPEND source "HRESULT FakeServerApi::${name}(${params}) { return Call<&IQvServerApi4::${name}>(\"${name}\"${args}); }\n")
endforeach()
list(LENGTH lines count)
if(count EQUAL 0)
  message(FATAL_ERROR "${HEADER}: no members found")
endif()
string(APPEND source "\n}  // namespace qv::testing\n")
# Rewritten only when changed, so that an unchanged interface rebuilds no test.
function(write_if_changed path text)
  file(WRITE "${path}.tmp" "${text}")
  file(COPY_FILE "${path}.tmp" "${path}" ONLY_IF_DIFFERENT)
  file(REMOVE "${path}.tmp")
endfunction()
write_if_changed("${OUTPUT}" "${body}")
write_if_changed("${SOURCE}" "${source}")
