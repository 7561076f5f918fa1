// A table of N entries, each at its default value (T{}) until written, whose storage is taken at the
// first write: a module holds many tables (a scan table per channel, the memory arrays, the sequence
// steps) that most sessions never write, and a program that opens a module pays for none of them.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace kqsim {

template <class T, std::size_t N>
class TableOnFirstWrite {
public:
    TableOnFirstWrite() = default;
    TableOnFirstWrite(const TableOnFirstWrite& other)
        : values_(other.values_ ? std::make_unique<std::array<T, N>>(*other.values_) : nullptr) {}
    TableOnFirstWrite& operator=(const TableOnFirstWrite& other) {
        if (this != &other)
            values_ = other.values_ ? std::make_unique<std::array<T, N>>(*other.values_) : nullptr;
        return *this;
    }
    TableOnFirstWrite(TableOnFirstWrite&&) noexcept = default;
    TableOnFirstWrite& operator=(TableOnFirstWrite&&) noexcept = default;

    static constexpr std::size_t size() { return N; }
    const T& operator[](std::size_t index) const { return values_ ? (*values_)[index] : kDefault; }
    // Entry `index` to change.
    T& change(std::size_t index) { return entries()[index]; }
    // Every entry, to change.
    std::array<T, N>& entries() {
        if (!values_) values_ = std::make_unique<std::array<T, N>>();
        return *values_;
    }

private:
    static constexpr T kDefault{};
    std::unique_ptr<std::array<T, N>> values_;
};

}  // namespace kqsim
