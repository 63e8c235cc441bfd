# qv_use_server_api_fake(<target>): gives a test the server-interface fake
# (fake_server_api.h), whose members are written from the interface's
# generated header so the fake follows the interface as it changes. The
# members' definitions are one library shared by every test that uses the
# fake: each member instantiates the fake's handler lookup, and compiling
# them into every test source that includes the header made those sources
# the heaviest of the build.
function(qv_use_server_api_fake target)
  if(NOT TARGET qv_test_server_api_fake)
    set(root ${PROJECT_BINARY_DIR}/tests/client/support/generated)
    set(members ${root}/tests/client/support/fake_server_api_members.inc)
    set(source ${root}/tests/client/support/fake_server_api_members.cpp)
    set(header ${PROJECT_BINARY_DIR}/generated/transport/idl/server_api.h)
    add_custom_command(
      OUTPUT ${members} ${source}
      COMMAND ${CMAKE_COMMAND} -DHEADER=${header} -DOUTPUT=${members} -DSOURCE=${source}
              -P ${PROJECT_SOURCE_DIR}/tests/client/support/server_api_fake.cmake
      DEPENDS ${header} ${PROJECT_SOURCE_DIR}/tests/client/support/server_api_fake.cmake
      COMMENT "Writing the server-interface fake")
    add_library(qv_test_server_api_fake STATIC ${members} ${source})
    target_include_directories(qv_test_server_api_fake PUBLIC ${root})
    target_link_libraries(qv_test_server_api_fake PUBLIC qv_transport_api_idl)
  endif()
  target_link_libraries(${target} PRIVATE qv_test_server_api_fake)
endfunction()
