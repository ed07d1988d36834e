// Stub of the SDK's availability macros, which GoogleTest includes on macOS; it uses none.
#pragma once
