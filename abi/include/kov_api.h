/* Calling convention and linkage shared by the kov driver headers. */
#ifndef KOV_API_H
#define KOV_API_H

#if defined(_WIN32)
#define KOV_CALL __cdecl
#define KOV_IMPORT __declspec(dllimport)
/* The .def file of each DLL names its exports; no attribute is needed. */
#define KOV_EXPORT
#else
#define KOV_CALL
#define KOV_IMPORT
#define KOV_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define KOV_EXTERN_C_BEGIN extern "C" {
#define KOV_EXTERN_C_END }
#else
#define KOV_EXTERN_C_BEGIN
#define KOV_EXTERN_C_END
#endif

#endif
