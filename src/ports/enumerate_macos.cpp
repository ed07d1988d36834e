// Serial ports from the IOKit registry: every IOSerialBSDClient service, named by its call-out
// node (/dev/cu.*), and USB when one of its ancestors is a USB device, whose idVendor and
// idProduct are then the ids. Only registry properties are read; no port is opened.
#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOKitLib.h>
#include <IOKit/serial/IOSerialKeys.h>
#include <mach/mach_error.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ports/enumerate.hpp"

namespace tavrik::ports {

namespace {

// Owns one IOKit object reference.
class IoObject {
 public:
  explicit IoObject(io_object_t object) : m_object(object) {}
  IoObject(const IoObject&) = delete;
  IoObject& operator=(const IoObject&) = delete;
  ~IoObject() { reset(IO_OBJECT_NULL); }
  io_object_t get() const { return m_object; }
  void reset(io_object_t object) {
    if (m_object != IO_OBJECT_NULL) {
      IOObjectRelease(m_object);
    }
    m_object = object;
  }

 private:
  io_object_t m_object;
};

// Owns one Core Foundation reference (null allowed).
class CfRef {
 public:
  explicit CfRef(CFTypeRef ref) : m_ref(ref) {}
  CfRef(const CfRef&) = delete;
  CfRef& operator=(const CfRef&) = delete;
  ~CfRef() {
    if (m_ref != nullptr) {
      CFRelease(m_ref);
    }
  }
  CFTypeRef get() const { return m_ref; }

 private:
  CFTypeRef m_ref;
};

std::optional<std::string> string_property(io_object_t entry, CFStringRef key) {
  const CfRef value(IORegistryEntryCreateCFProperty(entry, key, kCFAllocatorDefault, 0));
  if (value.get() == nullptr || CFGetTypeID(value.get()) != CFStringGetTypeID()) {
    return std::nullopt;
  }
  const auto text = static_cast<CFStringRef>(value.get());
  const CFIndex size =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
  std::string buffer(static_cast<std::size_t>(size), '\0');
  if (!CFStringGetCString(text, buffer.data(), size, kCFStringEncodingUTF8)) {
    return std::nullopt;
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

std::optional<std::uint16_t> id_property(io_object_t entry, CFStringRef key) {
  const CfRef value(IORegistryEntryCreateCFProperty(entry, key, kCFAllocatorDefault, 0));
  if (value.get() == nullptr || CFGetTypeID(value.get()) != CFNumberGetTypeID()) {
    return std::nullopt;
  }
  SInt32 number = 0;
  if (!CFNumberGetValue(static_cast<CFNumberRef>(value.get()), kCFNumberSInt32Type, &number) ||
      number < 0 || number > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(number);
}

bool is_usb_device(io_object_t entry) {
  // IOUSBHostDevice since the USB stack rewrite, IOUSBDevice before it.
  return IOObjectConformsTo(entry, "IOUSBHostDevice") || IOObjectConformsTo(entry, "IOUSBDevice");
}

// Walks up the service plane from `service` to the first USB device and takes its ids.
void find_usb_ids(io_object_t service, PlatformPort& port) {
  io_registry_entry_t first = IO_OBJECT_NULL;
  if (IORegistryEntryGetParentEntry(service, kIOServicePlane, &first) != KERN_SUCCESS) {
    return;
  }
  for (IoObject current(first);;) {
    if (is_usb_device(current.get())) {
      const auto vendor = id_property(current.get(), CFSTR("idVendor"));
      const auto product = id_property(current.get(), CFSTR("idProduct"));
      if (vendor && product) {
        port.kind = PortKind::Usb;
        port.vendor_id = *vendor;
        port.product_id = *product;
      }
      return;
    }
    io_registry_entry_t parent = IO_OBJECT_NULL;
    if (IORegistryEntryGetParentEntry(current.get(), kIOServicePlane, &parent) != KERN_SUCCESS) {
      return;
    }
    current.reset(parent);
  }
}

Failure iokit_failure(const char* what, kern_return_t kr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(kr));
  return Failure{std::string("Cannot list serial ports: ") + what + ": " + mach_error_string(kr) +
                 " (IOKit error " + code + ")"};
}

}  // namespace

Result<std::vector<PlatformPort>> enumerate_ports() {
  // IOServiceGetMatchingServices consumes the matching dictionary, even on failure.
  CFMutableDictionaryRef matching = IOServiceMatching(kIOSerialBSDServiceValue);
  if (matching == nullptr) {
    return Failure{"Cannot list serial ports: IOServiceMatching failed"};
  }
  io_iterator_t iterator = IO_OBJECT_NULL;
  const kern_return_t kr = IOServiceGetMatchingServices(MACH_PORT_NULL, matching, &iterator);
  if (kr != KERN_SUCCESS) {
    return iokit_failure("IOServiceGetMatchingServices", kr);
  }
  const IoObject services(iterator);
  std::vector<PlatformPort> ports;
  while (const io_object_t next = IOIteratorNext(services.get())) {
    const IoObject service(next);
    auto name = string_property(service.get(), CFSTR(kIOCalloutDeviceKey));
    if (!name) {
      continue;
    }
    PlatformPort port{std::move(*name), PortKind::Other, 0, 0};
    find_usb_ids(service.get(), port);
    ports.push_back(std::move(port));
  }
  return ports;
}

}  // namespace tavrik::ports
