#pragma once
// The fuzzer's input read front to back; past its end every byte is 0.
#include <cstddef>
#include <cstdint>

class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool More() const { return pos_ < size_; }
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // The next `bytes` bytes (at most 8), most significant first.
    std::uint64_t Word(int bytes = 8) {
        std::uint64_t w = 0;
        for (int i = 0; i < bytes; ++i) w = w << 8 | Byte();
        return w;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_, pos_ = 0;
};
