/*
 * qvautomation: what a C host needs of the automation values qvclient hands
 * out, exported by the same library (link with -lqvclient).
 *
 * GetQvConnection, GetQvConnectionEx, the current-object functions and
 * QvAPI_GetFolderContent fill a QvVariant (qvclient.h) that may hold an
 * object, a text or an array. The caller owns it: it reads it with the
 * functions below and clears it with VariantClear when done, which lets go
 * of whatever it holds. An object it keeps apart from a variant it lets go
 * of through the object's own table (QV_RELEASE).
 *
 * Results are the component runtime's: 0 for success, a negative number
 * for a failure (such as an index outside the array's bounds).
 *
 * This header compiles as C and as C++.
 */
#ifndef QVAUTOMATION_H
#define QVAUTOMATION_H

#include <stdint.h>

/* Beside this header, in the source tree and where it is installed. */
#include "qvclient.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The types a QvVariant's vt names. An array is QV_VT_ARRAY with the type
 * of its elements (QV_VT_ARRAY | QV_VT_I4 for a list of ids). */
#define QV_VT_EMPTY 0
#define QV_VT_NULL 1
#define QV_VT_I4 3
#define QV_VT_BSTR 8
#define QV_VT_DISPATCH 9
#define QV_VT_ARRAY 0x2000

/* An array a variant holds (value.object of a QV_VT_ARRAY variant). */
typedef struct QvSafeArray QvSafeArray;

/* An automation object as the runtime lays it out: a pointer to its table
 * of functions, the first three of which every object has. */
typedef struct QvObject QvObject;
typedef struct QvObjectTable {
  int32_t (*QueryInterface)(QvObject* self, const void* interface_id, void** object);
  uint32_t (*AddRef)(QvObject* self);
  uint32_t (*Release)(QvObject* self);
} QvObjectTable;
struct QvObject {
  const QvObjectTable* table;
};
/* Lets go of one reference to an object (value.object of a QV_VT_DISPATCH
 * variant the host took out of it). */
#define QV_RELEASE(object) (((QvObject*)(object))->table->Release((QvObject*)(object)))

/* Lets go of what the variant holds and leaves it empty (QV_VT_EMPTY). */
QVCLIENT_API int32_t VariantClear(QvVariant* value);
/* The lowest and the highest index of the array's dimension (from 1). */
QVCLIENT_API int32_t SafeArrayGetLBound(QvSafeArray* array, uint32_t dimension, int32_t* bound);
QVCLIENT_API int32_t SafeArrayGetUBound(QvSafeArray* array, uint32_t dimension, int32_t* bound);
/* A copy of the element at the indices (one per dimension) into *element,
 * which must hold one element of the array's type (4 bytes for QV_VT_I4;
 * a text copied so is the caller's to free with SysFreeString). */
QVCLIENT_API int32_t SafeArrayGetElement(QvSafeArray* array, int32_t* indices, void* element);
/* Frees a text (UTF-16) the host was handed; null is allowed. */
QVCLIENT_API void SysFreeString(uint16_t* text);

#ifdef __cplusplus
}
#endif

#endif /* QVAUTOMATION_H */
