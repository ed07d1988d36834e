// Stub of Mach's error header: only what tavrik's macOS code uses.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef int kern_return_t;
typedef kern_return_t mach_error_t;

const char* mach_error_string(mach_error_t error_value);

#ifdef __cplusplus
}
#endif
