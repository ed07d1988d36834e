// The host's <time.h>, plus the macOS-only clock tavrik's macOS code uses.
#pragma once

#include_next <time.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CLOCK_UPTIME_RAW ((clockid_t)8)
uint64_t clock_gettime_nsec_np(clockid_t clock_id);

#ifdef __cplusplus
}
#endif
