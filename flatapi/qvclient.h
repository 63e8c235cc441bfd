/*
 * qvclient: the flat C API of the Quorvane client.
 *
 * Plain functions for testing tools that cannot hold component objects.
 * Behind them stands one session per process with the object model's
 * connection (QvConnection), driven by late binding. Every function
 * returns a 32-bit result code: 0 success, 1 no connection is held (the
 * operation was not attempted), 2 failure, whose reason
 * QvAPI_GetLastErrorString then gives. Texts are NUL-terminated UTF-8;
 * buffers the caller passes are written only within the size each function
 * names. No C++ exception leaves this library.
 *
 * The server version (GetQvVersion) is what the connection's
 * ProductInfo.NBVersion answers. The object model answers it from its own
 * file version (ZephClient 8.00 gives 800), not from the server's.
 *
 * This header compiles as C and as C++.
 */
#ifndef QVCLIENT_H
#define QVCLIENT_H

#include <stdint.h>

#if defined(__GNUC__)
#define QVCLIENT_API __attribute__((visibility("default")))
#else
#define QVCLIENT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The server version number: -1 before the first initialisation, 600
 * while the legacy back end serves the session; otherwise 820 for 9.0, 900
 * for 9.1, else major x 100 + minor x 10; 800 when the connection could
 * not tell. */
QVCLIENT_API int32_t GetQvVersion(void);

/* LAN-only mode: 1 when the testing tool works on the repository folder
 * directly, 0 when it works through the object model's storage. Decided
 * once on first use from the host program, the server, its parameter, the
 * shared ini file and the registry. */
QVCLIENT_API int32_t GetLANOnlyMode(void);
/* Stores the mode as given (-1 lets the next GetLANOnlyMode decide again);
 * always 0. */
QVCLIENT_API int32_t SetLANOnlyMode(int32_t mode);

/* The last failure's text into a buffer of 1023 bytes (at most 1022 bytes
 * and a NUL), once: the text is then emptied. An empty text when there is
 * none. Always 0. The two functions are the same. */
QVCLIENT_API int32_t QvAPI_GetLastErrorString(char* buffer);
QVCLIENT_API int32_t QvAPI_GetStackErrorString(char* buffer);

/* Whether the server still answers: 1 without a connection, 0 when the
 * connection or its project is not open (nothing to probe) or when the
 * probe query runs, 2 when it fails. With the legacy back end: 0 when its
 * server lives (made again, and connected again, when it had gone), else
 * 1. */
QVCLIENT_API int32_t QvCheckServer(void);

/* The default test set's name into a buffer of 1023 bytes: "default", or
 * "???W?????????????" when the project holds a test set of exactly that
 * name. 0 with the name; 1 without a connection (the buffer then gets
 * "default" on servers up to 920 and is left alone above). Never changes
 * the last error. */
QVCLIENT_API int32_t QvAPI_GetDefaultTestSetName(char* name);

#ifdef __cplusplus
}
#endif

#endif /* QVCLIENT_H */
