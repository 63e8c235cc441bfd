# qv_use_server_api_fake(<target>): gives a test the members of the
# server-interface fake (fake_server_api.h), written from the interface's
# generated header so the fake follows the interface as it changes.
function(qv_use_server_api_fake target)
  set(root ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(members ${root}/tests/client/support/fake_server_api_members.inc)
  set(header ${PROJECT_BINARY_DIR}/generated/transport/idl/server_api.h)
  add_custom_command(
    OUTPUT ${members}
    COMMAND ${CMAKE_COMMAND} -DHEADER=${header} -DOUTPUT=${members}
            -P ${PROJECT_SOURCE_DIR}/tests/client/support/server_api_fake.cmake
    DEPENDS ${header} ${PROJECT_SOURCE_DIR}/tests/client/support/server_api_fake.cmake
    COMMENT "Writing the server-interface fake for ${target}")
  target_sources(${target} PRIVATE ${members})
  target_include_directories(${target} PRIVATE ${root})
  target_link_libraries(${target} PRIVATE qv_transport_api_idl)
endfunction()
