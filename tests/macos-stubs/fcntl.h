// The host's <fcntl.h>, plus the macOS-only full-sync control.
#pragma once

#include_next <fcntl.h>

#define F_FULLFSYNC 51
