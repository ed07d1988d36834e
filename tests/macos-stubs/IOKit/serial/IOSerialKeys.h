// Stub of IOKit's serial keys: only the names tavrik's macOS code uses.
#pragma once

#define kIOSerialBSDServiceValue "IOSerialBSDClient"
#define kIOCalloutDeviceKey "IOCalloutDevice"
