#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace sonmira {

// A list that most values hold one item of (an entry's source and its
// output; a join or a split holds more): the one item in place, so that a
// long list of entries holds no block of its own per entry for each. More
// items go to a vector. It reads as a span of its items. (Not for what is
// large and empty for a while, as an entry's data are until its check: the
// room in place is taken all that while.)
template <typename T>
class mostly_one_list {
public:
    mostly_one_list() = default;
    mostly_one_list(std::initializer_list<T> items) : mostly_one_list(std::vector<T>(items)) {}
    mostly_one_list(std::vector<T> items) { *this = std::move(items); }
    mostly_one_list& operator=(std::vector<T> items) {
        if (items.empty())
            items_.template emplace<none>();
        else if (items.size() == 1)
            items_.template emplace<T>(std::move(items.front()));
        else
            items_ = std::move(items);
        return *this;
    }
    mostly_one_list& operator=(std::initializer_list<T> items) {
        return *this = std::vector<T>(items);
    }

    T* data() {
        if (T* one = std::get_if<T>(&items_)) return one;
        if (auto* many = std::get_if<std::vector<T>>(&items_)) return many->data();
        return nullptr;
    }
    const T* data() const { return const_cast<mostly_one_list*>(this)->data(); }
    std::size_t size() const {
        if (std::holds_alternative<T>(items_)) return 1;
        if (const auto* many = std::get_if<std::vector<T>>(&items_)) return many->size();
        return 0;
    }
    bool empty() const { return size() == 0; }

    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    T& operator[](std::size_t index) { return data()[index]; }
    const T& operator[](std::size_t index) const { return data()[index]; }
    T& at(std::size_t index) {
        if (index >= size()) throw std::out_of_range("mostly_one_list::at");
        return data()[index];
    }
    const T& at(std::size_t index) const { return const_cast<mostly_one_list*>(this)->at(index); }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[size() - 1]; }
    const T& back() const { return data()[size() - 1]; }

    operator std::span<T>() { return {data(), size()}; }
    operator std::span<const T>() const { return {data(), size()}; }

    // The items held before are moved when a second comes, as a vector's
    // are when it grows.
    void push_back(T item) {
        if (std::holds_alternative<none>(items_)) {
            items_.template emplace<T>(std::move(item));
        } else if (T* one = std::get_if<T>(&items_)) {
            std::vector<T> many;
            many.reserve(2);
            many.push_back(std::move(*one));
            many.push_back(std::move(item));
            items_ = std::move(many);
        } else {
            std::get<std::vector<T>>(items_).push_back(std::move(item));
        }
    }
    void clear() { items_.template emplace<none>(); }

    bool operator==(const mostly_one_list& other) const {
        return std::equal(begin(), end(), other.begin(), other.end());
    }

private:
    struct none {};
    std::variant<none, T, std::vector<T>> items_;
};

} // namespace sonmira
