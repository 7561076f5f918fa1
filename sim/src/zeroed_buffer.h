// Storage of `count` elements whose bytes start as zero, taken with calloc: the system hands a large
// zeroed block over as pages not yet touched, so the memory a module may never use (a FIFO that never
// streams, the output history of a channel that never plays) costs a program nothing until written.
// For types whose all-zero bytes are a zero value and that need no constructor or destructor.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace kqsim {

template <class T>
class ZeroedBuffer {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit ZeroedBuffer(std::size_t count)
        : data_(static_cast<T*>(std::calloc(count, sizeof(T)))), size_(data_ ? count : 0) {
        if (!data_ && count > 0) throw std::bad_alloc();
    }

    std::size_t size() const { return size_; }
    T* begin() { return data_.get(); }
    T* end() { return data_.get() + size_; }
    T& operator[](std::size_t index) { return data_.get()[index]; }
    const T& operator[](std::size_t index) const { return data_.get()[index]; }

private:
    struct Free {
        void operator()(T* data) const { std::free(data); }
    };
    std::unique_ptr<T, Free> data_;
    std::size_t size_;
};

}  // namespace kqsim
