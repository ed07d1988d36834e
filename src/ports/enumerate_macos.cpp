// Serial ports from the IOKit registry: every IOSerialBSDClient service, named by its call-out
// node (/dev/cu.*), and USB when one of its ancestors is a USB device, whose idVendor and
// idProduct are then the ids; the details come from the same walk (the device's strings and
// locationID, the interface's number, the class of the driver below the service) and from the
// node's status. Only registry properties are read; no port is opened.
#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOKitLib.h>
#include <IOKit/serial/IOSerialKeys.h>
#include <mach/mach_error.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ports/details.hpp"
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

std::optional<std::uint32_t> number_property(io_object_t entry, CFStringRef key) {
  const CfRef value(IORegistryEntryCreateCFProperty(entry, key, kCFAllocatorDefault, 0));
  if (value.get() == nullptr || CFGetTypeID(value.get()) != CFNumberGetTypeID()) {
    return std::nullopt;
  }
  SInt64 number = 0;
  if (!CFNumberGetValue(static_cast<CFNumberRef>(value.get()), kCFNumberSInt64Type, &number) ||
      number < 0 || number > 0xFFFFFFFF) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(number);
}

bool is_usb_device(io_object_t entry) {
  // IOUSBHostDevice since the USB stack rewrite, IOUSBDevice before it.
  return IOObjectConformsTo(entry, "IOUSBHostDevice") || IOObjectConformsTo(entry, "IOUSBDevice");
}

bool is_usb_interface(io_object_t entry) {
  return IOObjectConformsTo(entry, "IOUSBHostInterface") ||
         IOObjectConformsTo(entry, "IOUSBInterface");
}

// The descriptor strings under their newer keys first, then the older ones.
std::optional<std::string> usb_string(io_object_t device, CFStringRef key, CFStringRef older) {
  auto text = string_property(device, key);
  return text ? text : string_property(device, older);
}

void read_usb_device(io_object_t device, DetailedPort& port, bool detailed) {
  const auto vendor = id_property(device, CFSTR("idVendor"));
  const auto product = id_property(device, CFSTR("idProduct"));
  if (vendor && product) {
    port.port.kind = PortKind::Usb;
    port.port.vendor_id = *vendor;
    port.port.product_id = *product;
  }
  if (!detailed) {
    return;
  }
  PortDetails& details = port.details;
  details.manufacturer = usb_string(device, CFSTR("USB Vendor Name"), CFSTR("kUSBVendorString"));
  details.product = usb_string(device, CFSTR("USB Product Name"), CFSTR("kUSBProductString"));
  details.serial_number =
      usb_string(device, CFSTR("USB Serial Number"), CFSTR("kUSBSerialNumberString"));
  if (const auto location = number_property(device, CFSTR("locationID"))) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(*location));
    details.usb_location = text;
  }
}

// Walks up the service plane from `service` to the first USB device: its ids, and with `detailed`
// its strings and location, and the number of the interface passed on the way.
void read_usb_ancestors(io_object_t service, DetailedPort& port, bool detailed) {
  io_registry_entry_t first = IO_OBJECT_NULL;
  if (IORegistryEntryGetParentEntry(service, kIOServicePlane, &first) != KERN_SUCCESS) {
    return;
  }
  for (IoObject current(first);;) {
    if (is_usb_device(current.get())) {
      read_usb_device(current.get(), port, detailed);
      return;
    }
    if (detailed && !port.details.usb_interface && is_usb_interface(current.get())) {
      if (const auto number = number_property(current.get(), CFSTR("bInterfaceNumber"));
          number && *number <= 0xFF) {
        port.details.usb_interface = static_cast<std::uint8_t>(*number);
      }
    }
    io_registry_entry_t parent = IO_OBJECT_NULL;
    if (IORegistryEntryGetParentEntry(current.get(), kIOServicePlane, &parent) != KERN_SUCCESS) {
      return;
    }
    current.reset(parent);
  }
}

// The class of the driver that published the serial service: AppleUSBACMData, AppleUSBFTDI, ...
std::optional<std::string> driver_class(io_object_t service) {
  io_registry_entry_t parent = IO_OBJECT_NULL;
  if (IORegistryEntryGetParentEntry(service, kIOServicePlane, &parent) != KERN_SUCCESS) {
    return std::nullopt;
  }
  const IoObject provider(parent);
  io_name_t name{};
  if (IOObjectGetClass(provider.get(), name) != KERN_SUCCESS) {
    return std::nullopt;
  }
  return std::string(name);
}

Failure iokit_failure(const char* what, kern_return_t kr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(kr));
  return Failure{std::string("Cannot list serial ports: ") + what + ": " + mach_error_string(kr) +
                 " (IOKit error " + code + ")"};
}

// Every serial service, named by its call-out node.
Result<std::vector<DetailedPort>> read_services(bool detailed) {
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
  const Credentials credentials = detailed ? process_credentials() : Credentials{};
  std::vector<DetailedPort> ports;
  while (const io_object_t next = IOIteratorNext(services.get())) {
    const IoObject service(next);
    auto name = string_property(service.get(), CFSTR(kIOCalloutDeviceKey));
    if (!name) {
      continue;
    }
    DetailedPort port{PlatformPort{std::move(*name), PortKind::Other, 0, 0}, PortDetails{}};
    port.details.source = DetailSource::IoKit;
    read_usb_ancestors(service.get(), port, detailed);
    if (detailed) {
      port.details.driver = driver_class(service.get());
      port.details.access = node_access(port.port.name, credentials);
    }
    ports.push_back(std::move(port));
  }
  return ports;
}

}  // namespace

Result<std::vector<PlatformPort>> enumerate_ports() {
  TAVRIK_TRY(auto services, read_services(false));
  std::vector<PlatformPort> ports;
  ports.reserve(services.size());
  for (DetailedPort& service : services) {
    ports.push_back(std::move(service.port));
  }
  return ports;
}

Result<std::vector<DetailedPort>> enumerate_detailed_ports() { return read_services(true); }

// The registry has every detail at hand; only the holders are unknown here anyway.
Result<std::vector<DetailedPort>> enumerate_port_identities() { return read_services(true); }

// No /dev/serial links and no /proc on macOS.
std::vector<std::string> stable_names_of(const std::string&) { return {}; }

std::vector<Holder> holders_of(const std::string&) { return {}; }

NodeFacts node_facts(const std::string& path) {
  NodeFacts facts;
  facts.access = node_access(path, process_credentials());
  return facts;
}

}  // namespace tavrik::ports
