#include "model/text_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace tavrik::model {

namespace {

constexpr std::size_t LARGE_PAGE = std::size_t{2} << 20;

std::size_t round_up(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

void* map_anonymous(std::size_t length) {
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// Fresh zeroed memory of at least `length` bytes; `length` becomes what was mapped.
char* map_text(std::size_t& length) {
  if (length > SIZE_MAX / 4) {
    return nullptr;
  }
  if (length < LARGE_PAGE / 2) {
    length = round_up(length, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
    return static_cast<char*>(map_anonymous(length));
  }
  // A large page needs an aligned start: map one large page more and give back what lies
  // before and after the aligned part.
  length = round_up(length, LARGE_PAGE);
  auto* base = static_cast<char*>(map_anonymous(length + LARGE_PAGE));
  if (base == nullptr) {
    return nullptr;
  }
  const auto address = reinterpret_cast<std::uintptr_t>(base);
  char* aligned = base + (round_up(address, LARGE_PAGE) - address);
  if (aligned != base) {
    ::munmap(base, static_cast<std::size_t>(aligned - base));
  }
  if (const std::size_t tail =
          static_cast<std::size_t>(base + length + LARGE_PAGE - (aligned + length));
      tail != 0) {
    ::munmap(aligned + length, tail);
  }
#ifdef MADV_HUGEPAGE
  // Only advice: without large pages the memory is simply made of small ones.
  ::madvise(aligned, length, MADV_HUGEPAGE);
#endif
  return aligned;
}

}  // namespace

TextBuffer::TextBuffer(TextBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept {
  if (this != &other) {
    release();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
  }
  return *this;
}

TextBuffer::~TextBuffer() { release(); }

void TextBuffer::release() {
  if (m_data != nullptr) {
    ::munmap(m_data, m_capacity);
    m_data = nullptr;
  }
  m_size = 0;
  m_capacity = 0;
}

bool TextBuffer::reserve(std::size_t capacity) {
  if (capacity <= m_capacity) {
    return true;
  }
  std::size_t length = capacity;
  char* fresh = map_text(length);
  if (fresh == nullptr) {
    return false;
  }
  if (m_size != 0) {
    std::memcpy(fresh, m_data, m_size);
  }
  const std::size_t size = m_size;
  release();
  m_data = fresh;
  m_size = size;
  m_capacity = length;
  return true;
}

}  // namespace tavrik::model
