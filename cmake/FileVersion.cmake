# The one file version of every deliverable: ZephClient's version block
# reports it, and each library and program carries it as a version stamp
# (shared/files/version_stamp.cpp) that the file-version routines read.
set(QV_CLIENT_FILE_VERSION "8.00.1.0" CACHE STRING "File version of the deliverables (RR.Mm.bbbb.0)")

# Its four numbers, without leading zeros, for the stamp.
string(REPLACE "." ";" qv_file_version_parts "${QV_CLIENT_FILE_VERSION}")
list(LENGTH qv_file_version_parts qv_file_version_count)
if(NOT qv_file_version_count EQUAL 4)
  message(FATAL_ERROR "QV_CLIENT_FILE_VERSION must have four numbers: ${QV_CLIENT_FILE_VERSION}")
endif()
set(qv_file_version_numbers)
foreach(part ${qv_file_version_parts})
  if(NOT part MATCHES "^[0-9]+$")
    message(FATAL_ERROR "QV_CLIENT_FILE_VERSION must have four numbers: ${QV_CLIENT_FILE_VERSION}")
  endif()
  string(REGEX REPLACE "^0+([0-9])" "\\1" number "${part}")
  if(number GREATER 65535)
    message(FATAL_ERROR "QV_CLIENT_FILE_VERSION numbers must be below 65536: ${QV_CLIENT_FILE_VERSION}")
  endif()
  list(APPEND qv_file_version_numbers ${number})
endforeach()
list(GET qv_file_version_numbers 0 QV_FILE_VERSION_MAJOR)
list(GET qv_file_version_numbers 1 QV_FILE_VERSION_MINOR)
list(GET qv_file_version_numbers 2 QV_FILE_VERSION_RELEASE)
list(GET qv_file_version_numbers 3 QV_FILE_VERSION_BUILD)
