#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace sonmira {

// A list that most values leave empty (the chunks a plain file carries, the
// header facts no setting overrides): one pointer while it is empty, so that
// a long list of entries holds no empty vector of three words each. It reads
// as the vector it holds, and is set from one.
template <typename T>
class seldom_list {
public:
    seldom_list() = default;
    seldom_list(std::vector<T> items) { *this = std::move(items); }
    seldom_list(const seldom_list& other)
        : items_(other.items_ ? std::make_unique<std::vector<T>>(*other.items_) : nullptr) {}
    seldom_list(seldom_list&&) noexcept = default;
    seldom_list& operator=(const seldom_list& other) {
        if (this != &other) *this = seldom_list(other);
        return *this;
    }
    seldom_list& operator=(seldom_list&&) noexcept = default;
    // An empty list takes no block.
    seldom_list& operator=(std::vector<T> items) {
        if (items.empty())
            items_.reset();
        else
            items_ = std::make_unique<std::vector<T>>(std::move(items));
        return *this;
    }

    const std::vector<T>& items() const { return items_ ? *items_ : none(); }
    operator const std::vector<T>&() const { return items(); }
    bool empty() const { return items_ == nullptr; }
    std::size_t size() const { return items().size(); }
    const T& operator[](std::size_t index) const { return items()[index]; }
    auto begin() const { return items().begin(); }
    auto end() const { return items().end(); }
    void clear() { items_.reset(); }

private:
    static const std::vector<T>& none() {
        static const std::vector<T> nothing;
        return nothing;
    }

    std::unique_ptr<std::vector<T>> items_; // never an empty vector
};

} // namespace sonmira
