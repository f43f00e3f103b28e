// A stack that lives in the caller's frame for the few entries a query or a cell tree needs,
// and on the heap beyond them.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

namespace zelvar {

template <class T, size_t N>
class SmallStack {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    void push(const T &v) {
        if (size_ < N)
            new (slot(size_)) T(v);
        else
            spill_.push_back(v);
        ++size_;
    }
    T pop() {
        --size_;
        if (size_ < N) return *slot(size_);
        T v = spill_.back();
        spill_.pop_back();
        return v;
    }
    T &top() { return (*this)[size_ - 1]; }
    T &operator[](size_t i) { return i < N ? *slot(i) : spill_[i - N]; }

private:
    T *slot(size_t i) { return reinterpret_cast<T *>(local_) + i; }
    alignas(T) unsigned char local_[N * sizeof(T)];
    size_t size_ = 0;
    std::vector<T> spill_;
};

}  // namespace zelvar
