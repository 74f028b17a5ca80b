// Copies of names kept in large blocks, released all at once: one allocation
// per block instead of one per name.
#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

class NamePool {
public:
    // A copy of text that lives until Clear; throws std::bad_alloc when no
    // block can be had.
    char* Copy(const char* text)
    {
        const size_t size = std::strlen(text) + 1;
        if (size > left) {
            const size_t blockSize = size > BlockSize ? size : BlockSize;
            std::unique_ptr<char[]> block(new char[blockSize]);
            blocks.push_back(std::move(block));  // a failed push leaves the block to its owner here
            next = blocks.back().get();
            left = blockSize;
        }
        char* copy = next;
        std::memcpy(copy, text, size);
        next += size;
        left -= size;
        return copy;
    }

    void Clear()
    {
        blocks.clear();
        next = nullptr;
        left = 0;
    }

private:
    static constexpr size_t BlockSize = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks;
    char* next = nullptr;
    size_t left = 0;
};
