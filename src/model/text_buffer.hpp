#pragma once
// Memory for the text of a file read whole. Unlike a std::string it grows without clearing what
// it adds, starts on a page boundary, and is backed by 2 MiB pages where the system offers them:
// on some processors the kernel's copy from the page cache into memory that starts a few bytes
// past a page boundary runs at a tenth of its speed, and every fresh 4 KiB page costs a fault.

#include <cstddef>
#include <string_view>

// Under AddressSanitizer the text lives on the heap at exactly the size asked for, so a read
// past its end is caught there as it is in a string.
#if defined(__SANITIZE_ADDRESS__)
#define TAVRIK_TEXT_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVRIK_TEXT_ON_HEAP 1
#endif
#endif
#ifndef TAVRIK_TEXT_ON_HEAP
#define TAVRIK_TEXT_ON_HEAP 0
#endif

namespace tavrik::model {

class TextBuffer {
 public:
  // Whether a text of 1 MiB or more is given 2 MiB pages (aligned, whole pages).
  static constexpr bool LARGE_PAGES = !TAVRIK_TEXT_ON_HEAP;

  TextBuffer() = default;
  TextBuffer(TextBuffer&& other) noexcept;
  TextBuffer& operator=(TextBuffer&& other) noexcept;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  ~TextBuffer();

  std::string_view view() const { return {m_data, m_size}; }
  char* data() { return m_data; }
  std::size_t size() const { return m_size; }
  std::size_t capacity() const { return m_capacity; }

  // Room for at least `capacity` bytes in all, the text held kept; the room added is not
  // cleared. False, with the buffer as it was, when the system has no memory to give.
  bool reserve(std::size_t capacity);
  // At most capacity().
  void set_size(std::size_t size) { m_size = size; }

 private:
  void release();

  char* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;  // the whole mapping
};

}  // namespace tavrik::model
