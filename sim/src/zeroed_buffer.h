// Storage of `count` elements whose bytes start as zero. A large block is mapped from the system on its
// own, as pages not yet touched, so the memory a module may never use (a FIFO that never streams, the
// output history of a channel that never plays) costs a program nothing until written. calloc gives no
// such promise below its mapping threshold: it clears a block carved from the heap, touching every page.
// Small blocks come from calloc all the same. For types whose all-zero bytes are a zero value and that
// need no constructor or destructor.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace kqsim {

template <class T>
class ZeroedBuffer {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    // Blocks from this size on are mapped on their own.
    static constexpr std::size_t kMappedFromBytes = 64 * 1024;

    explicit ZeroedBuffer(std::size_t count)
        : data_(allocate(count), Release{count * sizeof(T)}), size_(count) {}

    std::size_t size() const { return size_; }
    T* begin() { return data_.get(); }
    T* end() { return data_.get() + size_; }
    T& operator[](std::size_t index) { return data_.get()[index]; }
    const T& operator[](std::size_t index) const { return data_.get()[index]; }

private:
    static T* allocate(std::size_t count) {
        if (count == 0) return nullptr;
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = count * sizeof(T);
        void* data = nullptr;
        if (bytes >= kMappedFromBytes) {
            data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (data == MAP_FAILED) data = nullptr;
        } else {
            data = std::calloc(count, sizeof(T));
        }
        if (data == nullptr) throw std::bad_alloc();
        return static_cast<T*>(data);
    }

    struct Release {
        std::size_t bytes = 0;
        void operator()(T* data) const {
            if (bytes >= kMappedFromBytes)
                ::munmap(data, bytes);
            else
                std::free(data);
        }
    };
    std::unique_ptr<T, Release> data_;
    std::size_t size_;
};

}  // namespace kqsim
