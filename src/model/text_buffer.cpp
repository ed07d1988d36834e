#include "model/text_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace tavrik::model {

namespace {

// More than any file the tool reads: a larger request (a sparse file's size, say) fails at once.
constexpr std::size_t MOST_TEXT = std::size_t{1} << 40;

#if TAVRIK_TEXT_ON_HEAP
constexpr std::align_val_t TEXT_ALIGNMENT{4096};

char* map_text(std::size_t& length) {
  return static_cast<char*>(::operator new(length, TEXT_ALIGNMENT, std::nothrow));
}

void unmap_text(char* data, std::size_t /*length*/) { ::operator delete(data, TEXT_ALIGNMENT); }
#else
constexpr std::size_t LARGE_PAGE = std::size_t{2} << 20;

std::size_t round_up(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

char* map_anonymous(std::size_t length) {
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

// Fresh zeroed memory of at least `length` bytes; `length` becomes what was mapped.
char* map_text(std::size_t& length) {
  if (length < LARGE_PAGE / 2) {
    length = round_up(length, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
    return map_anonymous(length);
  }
  // A large page needs an aligned start: map one large page more and give back what lies
  // before and after the aligned part.
  length = round_up(length, LARGE_PAGE);
  char* base = map_anonymous(length + LARGE_PAGE);
  if (base == nullptr) {
    return nullptr;
  }
  const auto address = reinterpret_cast<std::uintptr_t>(base);
  char* aligned = base + (round_up(address, LARGE_PAGE) - address);
  if (aligned != base) {
    ::munmap(base, static_cast<std::size_t>(aligned - base));
  }
  if (char* const tail = aligned + length; tail != base + length + LARGE_PAGE) {
    ::munmap(tail, static_cast<std::size_t>(base + length + LARGE_PAGE - tail));
  }
#ifdef MADV_HUGEPAGE
  // Only advice: without large pages the memory is simply made of small ones.
  ::madvise(aligned, length, MADV_HUGEPAGE);
#endif
  return aligned;
}

void unmap_text(char* data, std::size_t length) { ::munmap(data, length); }
#endif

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
    unmap_text(m_data, m_capacity);
    m_data = nullptr;
  }
  m_size = 0;
  m_capacity = 0;
}

bool TextBuffer::reserve(std::size_t capacity) {
  if (capacity <= m_capacity) {
    return true;
  }
  if (capacity > MOST_TEXT) {
    return false;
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
